#pragma once

/* The one function of our own inside the llama engine library: it renders a conversation of one
 * user message with the model's own chat template through llama.cpp's common chat code (a Jinja
 * interpreter), with the generation prompt appended. The app cannot reach that C++ code itself:
 * the library exports C symbols only. */

#ifdef __cplusplus
extern "C" {
#endif

struct llama_model;

/* Renders `user_text` (UTF-8) as the one user message of a conversation with `model`'s chat
 * template. Returns 0 and the prompt in *out, or a nonzero value and a message saying why in
 * *out. *out is allocated by the library: free it with orvane_llama_chat_free. A model without
 * a chat template of its own fails (no default template stands in). */
int orvane_llama_chat_render(const struct llama_model *model, const char *user_text, char **out);

/* Frees a text returned by orvane_llama_chat_render. */
void orvane_llama_chat_free(char *text);

#ifdef __cplusplus
}
#endif
