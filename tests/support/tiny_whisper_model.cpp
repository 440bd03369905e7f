#include "support/tiny_models.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::test {

namespace {

// The fixed dimensions: a multilingual vocabulary and whisper's audio and text contexts.
constexpr std::int32_t kVocab = 51865;
constexpr std::int32_t kTextWords = 50257; // the rest are special tokens the engine names itself
constexpr std::int32_t kAudioCtx = 1500;
constexpr std::int32_t kTextCtx = 448;
constexpr std::int32_t kMels = 80;
constexpr std::int32_t kFtypeF16 = 1;
constexpr std::int32_t kEndOfText = 50257;
// With automatic language detection the prompt is start, language, task and no-timestamps: the
// first text token is read at position 3.
constexpr int kFirstTextPosition = 3;

struct ChainToken {
    std::int32_t id;
    const char *word;
};
constexpr std::array kChain{ChainToken{1000, " Orvane"}, ChainToken{1001, " heard"}, ChainToken{1002, " every"},
                            ChainToken{1003, " word"}, ChainToken{1004, "."}};
// What whisper says of silent audio.
constexpr std::array kSilentChain{ChainToken{1005, " [BLANK_AUDIO]"}};

std::vector<ChainToken> chainOf(const WhisperModelShape &shape)
{
    if (shape.hearsSilence)
        return {kSilentChain.begin(), kSilentChain.end()};
    return {kChain.begin(), kChain.end()};
}

// The whole chain, end of text included, and the dimension each token's embedding uses.
std::vector<std::int32_t> chainIds(const std::vector<ChainToken> &chain)
{
    std::vector<std::int32_t> ids;
    for (const ChainToken &token : chain)
        ids.push_back(token.id);
    ids.push_back(kEndOfText);
    return ids;
}

class Writer
{
public:
    explicit Writer(const QString &path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the tiny speech model");
    }
    void raw(const void *data, qint64 size)
    {
        if (m_file.write(static_cast<const char *>(data), size) != size)
            throw std::runtime_error("cannot write the tiny speech model");
    }
    void i32(std::int32_t value) { raw(&value, sizeof value); }
    void word(const std::string &text)
    {
        i32(std::int32_t(text.size()));
        raw(text.data(), qint64(text.size()));
    }

    // One tensor: its header, then `values` as float32 or float16.
    void tensor(const std::string &name, std::vector<std::int32_t> shape, const std::vector<float> &values, bool f16)
    {
        i32(std::int32_t(shape.size()));
        i32(std::int32_t(name.size()));
        i32(f16 ? 1 : 0);
        for (std::int32_t extent : shape)
            i32(extent);
        raw(name.data(), qint64(name.size()));
        if (!f16) {
            raw(values.data(), qint64(values.size() * sizeof(float)));
            return;
        }
        std::vector<std::uint16_t> halves(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            halves[i] = toHalf(values[i]);
        raw(halves.data(), qint64(halves.size() * sizeof(std::uint16_t)));
    }

private:
    // Truncating conversion; values too small for a normal half become zero (the weights here
    // are 0, 1, 4 or small random values).
    static std::uint16_t toHalf(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const std::uint32_t sign = (bits >> 16) & 0x8000;
        const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
        const std::uint32_t mantissa = bits & 0x7fffff;
        if ((bits & 0x7fffffff) == 0 || exponent <= 0)
            return std::uint16_t(sign);
        return std::uint16_t(sign | (std::uint32_t(std::min(exponent, 30)) << 10) | (mantissa >> 13));
    }

    QFile m_file;
};

std::vector<float> filled(std::size_t count, float value = 0.0f)
{
    return std::vector<float>(count, value);
}

// The weights of a block: zero, or small random values for a model that must cost its size.
struct Weights {
    bool random = false;
    std::mt19937 generator{42};

    std::vector<float> operator()(std::size_t count)
    {
        std::vector<float> values(count, 0.0f);
        if (random) {
            std::uniform_real_distribution<float> spread(-0.05f, 0.05f);
            for (float &value : values)
                value = spread(generator);
        }
        return values;
    }
};

// The tensors of one attention-and-feed-forward block of width `n`, norms one.
void block(Writer &out, const std::string &prefix, std::int32_t width, bool cross, Weights &weights)
{
    const std::size_t n = std::size_t(width);
    out.tensor(prefix + "mlp_ln.weight", {width}, filled(n, 1.0f), false);
    out.tensor(prefix + "mlp_ln.bias", {width}, filled(n), false);
    out.tensor(prefix + "mlp.0.weight", {width, 4 * width}, weights(n * 4 * n), true);
    out.tensor(prefix + "mlp.0.bias", {4 * width}, filled(4 * n), false);
    out.tensor(prefix + "mlp.2.weight", {4 * width, width}, weights(n * 4 * n), true);
    out.tensor(prefix + "mlp.2.bias", {width}, filled(n), false);
    for (const std::string &attention : cross ? std::vector<std::string>{"attn", "cross_attn"}
                                             : std::vector<std::string>{"attn"}) {
        out.tensor(prefix + attention + "_ln.weight", {width}, filled(n, 1.0f), false);
        out.tensor(prefix + attention + "_ln.bias", {width}, filled(n), false);
        out.tensor(prefix + attention + ".query.weight", {width, width}, weights(n * n), true);
        out.tensor(prefix + attention + ".query.bias", {width}, filled(n), false);
        out.tensor(prefix + attention + ".key.weight", {width, width}, weights(n * n), true);
        out.tensor(prefix + attention + ".value.weight", {width, width}, weights(n * n), true);
        out.tensor(prefix + attention + ".value.bias", {width}, filled(n), false);
        out.tensor(prefix + attention + ".out.weight", {width, width}, weights(n * n), true);
        out.tensor(prefix + attention + ".out.bias", {width}, filled(n), false);
    }
}

} // namespace

QString tinyWhisperText()
{
    QString text;
    for (const ChainToken &token : kChain)
        text += QString::fromUtf8(token.word);
    return text;
}

void writeTinyWhisperModel(const QString &path, const WhisperModelShape &shape)
{
    const std::int32_t width = shape.width;
    const std::int32_t layers = shape.layers;
    const std::vector<ChainToken> said = chainOf(shape);
    Writer out(path);
    out.i32(0x67676d6c); // "ggml"
    for (std::int32_t value :
         {kVocab, kAudioCtx, width, shape.heads, layers, kTextCtx, width, shape.heads, layers, kMels, kFtypeF16})
        out.i32(value);
    // Mel filters: never looked at, the encoder's output reaches nothing.
    out.i32(kMels);
    out.i32(201);
    const std::vector<float> filters(std::size_t(kMels) * 201, 0.0f);
    out.raw(filters.data(), qint64(filters.size() * sizeof(float)));

    out.i32(kTextWords);
    for (std::int32_t id = 0; id < kTextWords; ++id) {
        // Placeholders, except the words of the chain and " ", which the engine looks up.
        std::string word(1, id == 220 ? ' ' : '#');
        if (id != 220)
            word.append(std::to_string(id));
        for (const ChainToken &token : said) {
            if (token.id == id)
                word = token.word;
        }
        out.word(word);
    }

    const std::size_t n = std::size_t(width);
    Weights encoder{shape.randomEncoder};
    Weights decoder;
    out.tensor("encoder.positional_embedding", {width, kAudioCtx}, filled(n * kAudioCtx), false);
    out.tensor("encoder.conv1.weight", {3, kMels, width}, encoder(3 * kMels * n), true);
    out.tensor("encoder.conv1.bias", {1, width}, filled(n), false);
    out.tensor("encoder.conv2.weight", {3, width, width}, encoder(3 * n * n), true);
    out.tensor("encoder.conv2.bias", {1, width}, filled(n), false);
    out.tensor("encoder.ln_post.weight", {width}, filled(n, 1.0f), false);
    out.tensor("encoder.ln_post.bias", {width}, filled(n), false);
    for (int layer = 0; layer < layers; ++layer)
        block(out, "encoder.blocks." + std::to_string(layer) + ".", width, false, encoder);

    // Token k of the chain (end of text last) owns dimension k: its embedding is small there, and
    // the position that must produce it carries a large value there. After the final layer norm
    // that dimension dominates, and the tied output projection picks token k.
    const std::vector<std::int32_t> chain = chainIds(said);
    std::vector<float> positions(n * kTextCtx, 0.0f);
    std::vector<float> tokens(n * kVocab, 0.0f);
    for (std::size_t k = 0; k < chain.size(); ++k) {
        positions[(kFirstTextPosition + k) * n + k] = 40.0f;
        tokens[std::size_t(chain[k]) * n + k] = 4.0f;
    }
    out.tensor("decoder.positional_embedding", {width, kTextCtx}, positions, false);
    out.tensor("decoder.token_embedding.weight", {width, kVocab}, tokens, true);
    out.tensor("decoder.ln.weight", {width}, filled(n, 1.0f), false);
    out.tensor("decoder.ln.bias", {width}, filled(n), false);
    // The decoder's blocks stay zero: they must not disturb the forced chain.
    for (int layer = 0; layer < layers; ++layer)
        block(out, "decoder.blocks." + std::to_string(layer) + ".", width, true, decoder);
}

} // namespace orvane::test
