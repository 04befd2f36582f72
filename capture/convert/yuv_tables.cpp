/*
 * Builds the fixed-point conversion tables from coefficients given in thousandths, using integer
 * arithmetic only, and hands out one lazily built shared copy.
 */
#include "capture/convert/yuv_tables.h"

namespace pixmora {

namespace {

// round((c1000 * i + d1000) / 1000) with halves to even, for integer thousandths.
int32_t roundThousandths(int64_t c1000, int64_t d1000, int i) {
    const int64_t num = c1000 * i + d1000;
    int64_t q = num / 1000;
    int64_t r = num % 1000;
    // C++ gives num % 1000 the sign of num, so a negative remainder is moved into 0..999; e.g. num
    // = -1500 gives q -1, r -500, then q -2, r 500, and halves-to-even keeps -2.
    if (r < 0) { // floor division
        r += 1000;
        q -= 1;
    }
    if (r > 500 || (r == 500 && (q & 1) != 0)) {
        q += 1;
    }
    return static_cast<int32_t>(q);
}

} // namespace

void buildYuvTables(YuvTables& t) {
    for (int i = 0; i < 256; ++i) {
        t.ValueY_298[i] = roundThousandths(298082, 0, i);
        t.ValueU_100[i] = roundThousandths(-100291, 0, i);
        t.ValueU_516[i] = roundThousandths(516412, -70870016, i);
        t.ValueV_409[i] = roundThousandths(408583, -57067776, i);
        t.ValueV_208[i] = roundThousandths(-208120, 34707456, i);
    }
    for (int k = -YuvTables::kClipOffset; k <= 1024; ++k) {
        t.ValueClip[k + YuvTables::kClipOffset] =
            static_cast<uint8_t>(k < 0 ? 0 : (k > 255 ? 255 : k));
    }
}

const YuvTables& yuvTables() {
    static const YuvTables tables = [] {
        YuvTables t{};
        buildYuvTables(t);
        return t;
    }();
    return tables;
}

} // namespace pixmora
