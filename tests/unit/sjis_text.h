// The Shift-JIS (CP932) bytes of a text written in UTF-8 in a test, so
// tables can spell Japanese readably and still compare exact bytes.
#ifndef ROLVIK_TESTS_SJIS_TEXT_H
#define ROLVIK_TESTS_SJIS_TEXT_H

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

inline std::string Utf8ToSjis(const char* utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE((iconv_t)-1, cd);
    std::string in(utf8), out(in.size() * 2 + 4, '\0');
    char* pin = &in[0];
    char* pout = &out[0];
    size_t nin = in.size(), nout = out.size();
    EXPECT_NE((size_t)-1, iconv(cd, &pin, &nin, &pout, &nout)) << utf8;
    iconv_close(cd);
    out.resize(out.size() - nout);
    return out;
}

#endif
