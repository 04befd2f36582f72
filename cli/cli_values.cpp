/*
 * Turns command-line text into checked values; each parser writes its output and returns true only
 * on success, otherwise it leaves the output untouched and puts a refusal in error. Sizes, counts,
 * durations and byte sizes are matched by anchored regular expressions or number conversion and
 * then range-checked. Formats map aliases to codes and keep only those canShowFourCC accepts. The
 * recording size and rate parsers map text to an index of the output list, 0 for "same", by
 * walking entries 1..kLastOutputIndex, and the same walk builds the list quoted in their refusals.
 */
#include "cli/cli_values.h"

#include "capture/capture_backend.h"
#include "capture/convert/fourcc.h"
#include "media/finishing.h"
#include "media/recording.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>

namespace pixmora::cli {

namespace {

// Upper bound for each side in ParseFrameSize; the pattern's five digits alone would allow up to
// 99999.
constexpr int kLargestSide = 16384;
// 30 days in seconds, 2,592,000, the upper bound of ParseDuration.
constexpr double kLongestSeconds = 30.0 * 24 * 3600;

// The rate of an entry of the rate list (1..kLastOutputIndex): FfmpegOutputFrameRate gives the
// list's rate to a camera faster than every entry.
int ListedRate(int index) {
    return FfmpegOutputFrameRate(index, 1.0e6);
}

// The choices named when ParseOutputSize refuses: "same" for index 0, then each list entry as
// WIDTHxHEIGHT in index order, joined by commas.
QString SizeListText() {
    QStringList sizes{QStringLiteral("same")};
    for (int i = 1; i <= kLastOutputIndex; ++i) {
        const OutputFrameFormat f = OutputFrameFormatFor(i);
        sizes << QStringLiteral("%1x%2").arg(f.width).arg(f.height);
    }
    return sizes.join(QStringLiteral(", "));
}

// As SizeListText, for ParseOutputRate: "same", then each entry's ListedRate in index order.
QString RateListText() {
    QStringList rates{QStringLiteral("same")};
    for (int i = 1; i <= kLastOutputIndex; ++i) {
        rates << QString::number(ListedRate(i));
    }
    return rates.join(QStringLiteral(", "));
}

} // namespace

bool ParseFrameSize(const QString& text, FrameSize& size, QString& error) {
    // Static so the pattern is compiled once; blanks around and between the parts are allowed and
    // the separator may be x, X or *, so " 640 * 480 " gives 640 by 480. A side of 0 or above
    // 16384 falls through to the refusal.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[xX*]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (m.hasMatch()) {
        const int w = m.captured(1).toInt();
        const int h = m.captured(2).toInt();
        if (w >= 1 && h >= 1 && w <= kLargestSide && h <= kLargestSide) {
            size = {w, h};
            return true;
        }
    }
    error = QStringLiteral("\"%1\" is not a size such as 1280x720").arg(text);
    return false;
}

QString FourCCChoicesText() {
    return QStringLiteral("YUY2, MJPG, I420, YV12 or RGB");
}

bool ParseFourCC(const QString& text, uint32_t& fourCC, QString& error) {
    const QString upper = text.trimmed().toUpper();
    // All-ones marks that no name matched, leaving every other value, kFourCCRgb included, free as
    // a result.
    uint32_t code = 0xFFFFFFFFu; // none
    if (upper == QLatin1String("RGB")) {
        code = kFourCCRgb;
    } else if (upper == QLatin1String("YUYV")) {
        code = kFourCCYUY2; // V4L2's name; the backend lists it as YUY2
    } else if (upper == QLatin1String("MJPEG")) {
        code = kFourCCMJPG;
    } else if (upper.size() == 4 && upper != QLatin1String("RGB ")) {
        const QByteArray c = upper.toLatin1();
        code = makeFourCC(c[0], c[1], c[2], c[3]);
    }
    if (code != 0xFFFFFFFFu && canShowFourCC(code)) {
        fourCC = code;
        return true;
    }
    error = QStringLiteral("\"%1\" is not a format the program can show: %2")
                .arg(text, FourCCChoicesText());
    return false;
}

bool ParseCount(const QString& text, int minimum, int maximum, int& value, QString& error) {
    bool ok = false;
    // Compared with the bounds while still 64-bit, so the narrowing cast only ever sees a value
    // already inside [minimum, maximum].
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (ok && n >= minimum && n <= maximum) {
        value = static_cast<int>(n);
        return true;
    }
    error = QStringLiteral("\"%1\" is not a whole number from %2 to %3")
                .arg(text)
                .arg(minimum)
                .arg(maximum);
    return false;
}

bool ParseDuration(const QString& text, double& seconds, QString& error, bool zeroAllowed) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,9}(?:\\.\\d{1,6})?)\\s*([smh]?)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (m.hasMatch()) {
        const QString unit = m.captured(2);
        const double scale = unit == QLatin1String("m")   ? 60.0
                             : unit == QLatin1String("h") ? 3600.0
                                                          : 1.0;
        const double value = m.captured(1).toDouble() * scale;
        // Zero passes only with zeroAllowed; "721h" is 2,595,600 seconds, above the 30-day limit,
        // and is refused.
        if ((value > 0 || (zeroAllowed && value == 0)) && value <= kLongestSeconds) {
            seconds = value;
            return true;
        }
    }
    error = QStringLiteral("\"%1\" is not a duration such as 90, 30s, 10m or 2h (up to 30 days%2)")
                .arg(text, zeroAllowed ? QString() : QStringLiteral(", more than 0"));
    return false;
}

bool ParseByteSize(const QString& text, uint64_t& bytes, QString& error) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,15})\\s*([kKmMgGtT]?)[bB]?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (m.hasMatch()) {
        const uint64_t n = m.captured(1).toULongLong();
        int shift = 0;
        // An empty unit gives the NUL character, which reaches default with shift 0 for plain
        // bytes.
        switch (m.captured(2).toLower().isEmpty() ? u'\0'
                                                  : m.captured(2).toLower().at(0).unicode()) {
        case u'k':
            shift = 10;
            break;
        case u'm':
            shift = 20;
            break;
        case u'g':
            shift = 30;
            break;
        case u't':
            shift = 40;
            break;
        default:
            break;
        }
        // Refuses 0 and any n whose shift would overflow 64 bits: with T the largest n is
        // UINT64_MAX >> 40 = 16,777,215. "500M" gives 500 << 20 = 524,288,000 bytes.
        if (n > 0 && n <= (UINT64_MAX >> shift)) {
            bytes = n << shift;
            return true;
        }
    }
    error = QStringLiteral("\"%1\" is not a storage size such as 500M or 2G").arg(text);
    return false;
}

bool ParseOutputSize(const QString& text, int& index, QString& error) {
    // Lowered so "SAME" matches; ParseFrameSize still accepts the lowered separator x.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("same")) {
        index = 0;
        return true;
    }
    FrameSize size;
    // The size parser's own message is dropped; the refusal below names the list instead.
    QString ignored;
    if (ParseFrameSize(t, size, ignored)) {
        // Index 0 is "same", so the walk starts at 1; the first entry with equal width and height
        // wins.
        for (int i = 1; i <= kLastOutputIndex; ++i) {
            const OutputFrameFormat f = OutputFrameFormatFor(i);
            if (f.width == size.width && f.height == size.height) {
                index = i;
                return true;
            }
        }
    }
    error = QStringLiteral("\"%1\" is not a recording size of the options: %2")
                .arg(text, SizeListText());
    return false;
}

bool ParseOutputRate(const QString& text, int& index, QString& error) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("same")) {
        index = 0;
        return true;
    }
    bool ok = false;
    // On a failed conversion ok stays false and the loop does not run, so text such as "25fps" is
    // refused.
    const int rate = t.toInt(&ok);
    for (int i = 1; ok && i <= kLastOutputIndex; ++i) {
        if (ListedRate(i) == rate) {
            index = i;
            return true;
        }
    }
    error = QStringLiteral("\"%1\" is not a recording rate of the options: %2")
                .arg(text, RateListText());
    return false;
}

bool CheckProgram(const QString& program, QString& error) {
    // A bare name is looked up on PATH; anything with a slash is checked as a path, a relative one
    // against the current folder.
    if (!program.contains(u'/')) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            error = QStringLiteral("\"%1\" was not found on the search path").arg(program);
            return false;
        }
        return true;
    }
    const QFileInfo info(program);
    // The checks run in this order so the first failing one names the reason, e.g. a folder is
    // reported as not a file rather than as not executable.
    if (!info.exists()) {
        error = QStringLiteral("\"%1\" does not exist").arg(program);
    } else if (!info.isFile()) {
        error = QStringLiteral("\"%1\" is not a file").arg(program);
    } else if (!info.isExecutable()) {
        error = QStringLiteral("\"%1\" is not executable").arg(program);
    } else {
        return true;
    }
    return false;
}

} // namespace pixmora::cli
