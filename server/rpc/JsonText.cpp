#include "server/rpc/JsonText.h"

#include "host/packet/PacketText.h"

#include <cstring>

// The 16-byte scan needs SSE2; every other target, and a build defining ERP_JSONTEXT_SCALAR (the
// test of the scalar loop), checks byte by byte.
#if defined(__SSE2__) && !defined(ERP_JSONTEXT_SCALAR)
#define ERP_JSONTEXT_SSE2 1
#include <emmintrin.h>
#endif

namespace appserver {

namespace {

#ifdef ERP_JSONTEXT_SSE2
// Bit i set when byte i of the 16 at p needs an escape.
inline unsigned escapeMask16(const char *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);  // v <= 0x1F
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#endif

inline bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// Bytes the escape of c takes.
inline size_t escapedLength(unsigned char c)
{
    switch (c) {
    case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t': return 2;
    default: return 6;
    }
}

char *putEscape(char *p, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    *p++ = '\\';
    switch (c) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case '\b': *p++ = 'b'; break;
    case '\f': *p++ = 'f'; break;
    case '\n': *p++ = 'n'; break;
    case '\r': *p++ = 'r'; break;
    case '\t': *p++ = 't'; break;
    default:
        *p++ = 'u', *p++ = '0', *p++ = '0', *p++ = hex[c >> 4], *p++ = hex[c & 0xF];
    }
    return p;
}

// Calls f(offset) for every byte of text that needs an escape, in order.
template<class F>
void forEachEscape(std::string_view text, F f)
{
    const char *const begin = text.data();
    const size_t n = text.size();
    size_t i = 0;
#ifdef ERP_JSONTEXT_SSE2
    for (; i + 16 <= n; i += 16)
        for (unsigned mask = escapeMask16(begin + i); mask; mask &= mask - 1)
            f(i + static_cast<size_t>(__builtin_ctz(mask)));
#endif
    for (; i < n; ++i)
        if (needsEscape(static_cast<unsigned char>(begin[i])))
            f(i);
}

} // namespace

bool appendJsonString(std::string &out, std::string_view text)
{
    if (!packettext::isValidUtf8(text.data(), qsizetype(text.size())))
        return false;
    size_t extra = 0;
    forEachEscape(text, [&](size_t at) { extra += escapedLength(static_cast<unsigned char>(text[at])) - 1; });
    const size_t start = out.size();
    out.resize(start + text.size() + extra + 2);
    char *p = out.data() + start;
    *p++ = '"';
    size_t copied = 0;  // bytes of text already in out
    forEachEscape(text, [&](size_t at) {
        std::memcpy(p, text.data() + copied, at - copied);
        p = putEscape(p + (at - copied), static_cast<unsigned char>(text[at]));
        copied = at + 1;
    });
    std::memcpy(p, text.data() + copied, text.size() - copied);
    p += text.size() - copied;
    *p = '"';
    return true;
}

} // namespace appserver
