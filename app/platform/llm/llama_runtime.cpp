/*
 * Keeps a map from file names to GGUF paths plus one active name, and turns the active entry into
 * an opened model. Installing only checks and records; the model itself is loaded later, on a
 * worker thread, each time the active model is asked for. Presence is tested again at that point
 * and in the installed query, so a file deleted after its installation counts as absent.
 */
#include "platform/llm/llama_runtime.h"

#include "platform/llm/llama_model.h"
#include "platform/llm/llm_runtime_exception.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <thread>

namespace orvane {

namespace {

bool presentFile(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() > 0;
}

// What a worker hands back: QtConcurrent carries only QException across threads.
struct Opened {
    std::shared_ptr<LlmInferenceModel> model;
    std::optional<QString> error;
};

} // namespace

// Half the reported hardware threads, held between 1 and 8: 12 gives 6, 32 gives 8, and an unknown
// count of 0 gives 1.
LlamaRuntime::LlamaRuntime(int threads)
    : m_threads(threads > 0 ? threads : int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u)))
{
}

LlamaRuntime::~LlamaRuntime() = default;

QCoro::Task<void> LlamaRuntime::install(RuntimeModelType modelType, RuntimeFileType fileType, QString path)
{
    Q_UNUSED(modelType); // the model's own metadata and chat template say how to treat it
    const QString name = QFileInfo(path).fileName();
    if (fileType != RuntimeFileType::gguf)
        throw LlmRuntimeException(QStringLiteral("%1 is not a GGUF model file.").arg(name));
    if (!presentFile(path))
        throw LlmRuntimeException(QStringLiteral("The language model file is missing: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArrayLiteral("GGUF"))
        throw LlmRuntimeException(QStringLiteral("%1 is not a GGUF model file.").arg(name));
    // Reached only after every check passed, so a refused file leaves the earlier active model in
    // place. A second path with the same file name replaces the first.
    m_installed.insert(name, path);
    m_active = name;
    co_return;
}

QCoro::Task<std::shared_ptr<LlmInferenceModel>> LlamaRuntime::activeModel(int maxTokens, PreferredBackend backend)
{
    Q_UNUSED(backend); // only the CPU backend is built
    const QString path = m_installed.value(m_active);
    if (path.isEmpty() || !presentFile(path))
        co_return std::shared_ptr<LlmInferenceModel>();
    // The lambda copies the path and the numbers and does not touch the runtime object, so an
    // uninstall during the load cannot change what is being opened.
    auto opening = QtConcurrent::run([path, maxTokens, threads = m_threads]() -> Opened {
        try {
            return {openLlamaModel(path, maxTokens, threads), std::nullopt};
        } catch (const LlmRuntimeException &e) {
            return {nullptr, e.message()};
        } catch (const std::exception &e) {
            return {nullptr, QString::fromUtf8(e.what())};
        }
    });
    Opened opened = co_await opening;
    if (opened.error)
        throw LlmRuntimeException(*opened.error);
    co_return opened.model;
}

QCoro::Task<bool> LlamaRuntime::isInstalled(QString fileName)
{
    const auto path = m_installed.constFind(fileName);
    co_return path != m_installed.constEnd() && presentFile(*path);
}

QCoro::Task<void> LlamaRuntime::uninstall(QString fileName)
{
    m_installed.remove(fileName);
    if (m_active == fileName)
        m_active.clear();
    co_return;
}

} // namespace orvane
