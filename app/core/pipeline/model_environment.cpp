#include "core/pipeline/model_environment.h"

#include "core/pipeline/model_verifier.h"

#include <utility>

namespace orvane {

ModelEnvironment ModelEnvironment::system()
{
    ModelEnvironment environment;
    environment.download = [](QString destination, DownloadProgress onProgress, QString url,
                              DownloadCancelToken cancel) {
        return streamDownload(std::move(destination), std::move(onProgress), std::move(url), std::move(cancel));
    };
    environment.verify = [](QString path, QString fileName) {
        return ModelVerifier::shared().verifyDownloadedArtifact(std::move(path), std::move(fileName));
    };
    environment.llmRoots = LlmFolderRoots::system();
    return environment;
}

} // namespace orvane
