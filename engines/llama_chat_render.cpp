// Built into the llama engine library (see include/orvane_llama_chat.h).

#include "orvane_llama_chat.h"

#include "chat.h"
#include "llama.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

char *copyText(const std::string &text)
{
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int fail(char **out, const std::string &message)
{
    *out = copyText(message);
    return 1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int orvane_llama_chat_render(const llama_model *model,
                                                                              const char *user_text, char **out)
{
    *out = nullptr;
    if (!model || !user_text)
        return fail(out, "no model or no text");
    // Without a template of its own, the common code would quietly use ChatML, a format the
    // model was never trained on.
    if (!llama_model_chat_template(model, nullptr))
        return fail(out, "the model has no chat template");
    try {
        const common_chat_templates_ptr templates = common_chat_templates_init(model, "");
        common_chat_templates_inputs inputs;
        common_chat_msg message;
        message.role = "user";
        message.content = user_text;
        inputs.messages.push_back(message);
        inputs.add_generation_prompt = true;
        inputs.use_jinja = true;
        // The app reads the whole answer as the note: a template that can think aloud must not.
        inputs.enable_thinking = false;
        const common_chat_params rendered = common_chat_templates_apply(templates.get(), inputs);
        *out = copyText(rendered.prompt);
        return *out ? 0 : 1;
    } catch (const std::exception &error) {
        return fail(out, error.what());
    } catch (...) {
        return fail(out, "the chat template could not be rendered");
    }
}

extern "C" __attribute__((visibility("default"))) void orvane_llama_chat_free(char *text)
{
    std::free(text);
}
