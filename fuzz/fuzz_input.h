// Reading fuzz data as the values a target needs: numbers first, then the
// remaining bytes as texts. Every text handed to the code under test lives
// in a heap block of exactly its size, so a read one byte past it is caught.
#ifndef ROLVIK_FUZZ_INPUT_H
#define ROLVIK_FUZZ_INPUT_H

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : p_(data), n_(size) {}

    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4 && n_; ++i, ++p_, --n_)
            v |= (uint32_t)*p_ << (8 * i);
        return v;
    }
    uint8_t U8()
    {
        if (!n_)
            return 0;
        --n_;
        return *p_++;
    }
    bool Bool() { return U8() & 1; }

    // The next text: up to the first byte 0xFF (or the end), terminated.
    std::vector<char> Text()
    {
        size_t len = 0;
        while (len < n_ && p_[len] != 0xFF)
            ++len;
        std::vector<char> t(p_, p_ + len);
        t.push_back('\0');
        size_t used = len < n_ ? len + 1 : len;
        p_ += used;
        n_ -= used;
        return t;
    }
    // All that is left, unterminated.
    std::vector<char> Rest()
    {
        std::vector<char> t(p_, p_ + n_);
        p_ += n_;
        n_ = 0;
        return t;
    }

private:
    const uint8_t* p_;
    size_t n_;
};

// Stops the run with the input that broke a property.
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);       \
            abort();                                                                           \
        }                                                                                      \
    } while (0)

// Shift-JIS lead bytes, as IsDBCSLeadByte answers on code page 932.
inline bool Cp932Lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

#endif
