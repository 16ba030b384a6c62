#include "file_names.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "files/utf8.h"

namespace tessaly::browse {

namespace {

constexpr char kCp949[] = "CP949";

struct IconvCloser {
    void operator()(void* cd) const { ::iconv_close(static_cast<iconv_t>(cd)); }
};

// bytes decoded from charset into UTF-8; empty when iconv does not know charset or the bytes are not valid in
// it (never a partial or lossy result).
std::optional<std::string> decodeStrictly(std::string_view bytes, const std::string& charset) {
    const iconv_t opened = ::iconv_open("UTF-8", charset.c_str());
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    const std::unique_ptr<void, IconvCloser> cd(opened);
    std::string out(bytes.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write the input
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    for (bool flushing = false;;) {
        char* outPointer = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = flushing ? ::iconv(cd.get(), nullptr, nullptr, &outPointer, &outLeft)
                                            : ::iconv(cd.get(), &in, &inLeft, &outPointer, &outLeft);
        written = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing) {
                break;
            }
            flushing = true;  // a stateful character set may still owe its closing bytes
            continue;
        }
        if (errno != E2BIG) {
            return std::nullopt;  // EILSEQ: not this character set; EINVAL: cut off in the middle of a character
        }
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

bool isUtf8Charset(std::string_view charset) {
    std::string squeezed;
    for (const char c : charset) {
        if (c != '-' && c != '_') {
            squeezed += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return squeezed == "UTF8";
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

unsigned char byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

// The order without the final tie-break: digit runs by value, letters without case.
std::strong_ordering compareNaturally(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(byteAt(a, i)) && isDigit(byteAt(b, j))) {
            std::size_t aEnd = i;
            std::size_t bEnd = j;
            while (aEnd < a.size() && isDigit(byteAt(a, aEnd))) {
                ++aEnd;
            }
            while (bEnd < b.size() && isDigit(byteAt(b, bEnd))) {
                ++bEnd;
            }
            while (i < aEnd && a[i] == '0') {
                ++i;
            }
            while (j < bEnd && b[j] == '0') {
                ++j;
            }
            // Without leading zeros the longer run is the larger number; runs of one length compare digit by
            // digit. Any length works: no conversion to an integer that could overflow.
            if (const auto byLength = (aEnd - i) <=> (bEnd - j); byLength != 0) {
                return byLength;
            }
            if (const auto byDigits = a.substr(i, aEnd - i) <=> b.substr(j, bEnd - j); byDigits != 0) {
                return byDigits;
            }
            i = aEnd;
            j = bEnd;
            continue;
        }
        // A digit against anything else compares as the digit byte does: every number then sorts as one unit
        // between the bytes below '0' and those above '9', which keeps the order consistent.
        if (const auto byByte = foldCase(byteAt(a, i)) <=> foldCase(byteAt(b, j)); byByte != 0) {
            return byByte;
        }
        ++i;
        ++j;
    }
    return (a.size() - i) <=> (b.size() - j);
}

}  // namespace

std::string environmentCharset() {
    // newlocale with "" reads the environment as setlocale(LC_ALL, "") would, without changing the process's
    // locale under other threads.
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return "ANSI_X3.4-1968";  // the locale named is not installed: the C locale stays in force
    }
    std::string charset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    return charset;
}

std::string displayFileName(std::string_view bytes, std::string_view localeCharset) {
    if (files::isUtf8(bytes)) {
        return std::string(bytes);
    }
    if (!localeCharset.empty() && !isUtf8Charset(localeCharset)) {
        if (std::optional<std::string> text = decodeStrictly(bytes, std::string(localeCharset))) {
            return std::move(*text);
        }
    }
    if (std::optional<std::string> text = decodeStrictly(bytes, kCp949)) {
        return std::move(*text);
    }
    return files::utf8WithReplacements(bytes);
}

std::string displayFileName(std::string_view bytes) {
    static const std::string charset = environmentCharset();
    return displayFileName(bytes, charset);
}

std::strong_ordering compareFileNames(std::string_view a, std::string_view b) {
    if (const std::strong_ordering natural = compareNaturally(a, b); natural != 0) {
        return natural;
    }
    return a <=> b;
}

}  // namespace tessaly::browse
