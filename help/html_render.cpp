#include "help/html_render.h"

#include "help/css_processing.h"
#include "help/text_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace pixmora {

namespace {

constexpr int kMaxListDepth = 20;
constexpr int kIndentStepPt = 10;
constexpr int kQuoteIndentPt = 30;
const QColor kLinkColor(0, 0, 255);

// Points to pixels at the document's nominal 96 pixels per inch.
double pointsToPixels(double pt) {
    return pt * 96.0 / 72.0;
}

struct Attribute {
    QString name; // upper-case
    QString value;
};

struct ParsedTag {
    QString name; // upper-case
    bool closing = false;
    QList<Attribute> attributes;

    QString attr(const QString& upperName) const {
        for (const auto& a : attributes) {
            if (a.name == upperName) {
                return a.value;
            }
        }
        return {};
    }
};

ParsedTag parseTag(QString text, bool closing) {
    ParsedTag tag;
    tag.closing = closing;
    // Line breaks and tabs inside a tag separate like spaces.
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n') {
            c = u' ';
        }
    }
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] != u' ' && text[i] != u'/' && text[i] != u'>') {
        ++i;
    }
    tag.name = text.left(i).toUpper();
    if (i < n && text[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    while (i < n) {
        while (i < n && text[i] == u' ') {
            ++i;
        }
        if (i >= n || text[i] == u'>') {
            break;
        }
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0) {
            break;
        }
        const QString name = text.mid(i, eq - i).trimmed();
        if (name.isEmpty() || name.contains(u' ') || name.contains(u'>')) {
            break; // an attribute without "="
        }
        qsizetype j = eq + 1;
        while (j < n && text[j] == u' ') {
            ++j;
        }
        QString value;
        if (j < n && text[j] == u'"') {
            qsizetype end = text.indexOf(u'"', j + 1);
            if (end < 0) {
                end = n;
            }
            value = text.mid(j + 1, end - j - 1);
            i = end + 1;
        } else {
            qsizetype end = text.indexOf(u' ', j);
            if (end < 0) {
                end = n;
            }
            value = text.mid(j, end - j);
            i = end;
        }
        value.remove(u'"');
        tag.attributes.append({name.toUpper(), value});
    }
    return tag;
}

// The attribute values of one style attribute's property: a plain case-insensitive search for the
// name; the value follows after spaces and colons, up to ";" or a double quote.
QString styleProperty(const QString& style, const QString& name) {
    const qsizetype at = style.indexOf(name, 0, Qt::CaseInsensitive);
    if (at < 0) {
        return {};
    }
    qsizetype i = at + name.size();
    while (i < style.size() && (style[i] == u' ' || style[i] == u':')) {
        ++i;
    }
    qsizetype end = i;
    while (end < style.size() && style[end] != u';' && style[end] != u'"') {
        ++end;
    }
    return style.mid(i, end - i).trimmed();
}

struct SavedAttributes {
    double size = 12;
    std::optional<QBrush> color;
    QStringList fontNames;
    bool bold = false, italic = false, underline = false, strikeout = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

class Walker {
public:
    Walker(RenderContext& ctx, QString folder)
        : m_ctx(ctx)
        , m_folder(std::move(folder)) {}

    void run(const QString& h);

private:
    QTextCharFormat& fmt() { return m_ctx.typing->character; }
    QTextCursor& caret() { return *m_ctx.caret; }

    void newline() { InsertNewline(caret(), *m_ctx.typing); }
    void insert(const QString& s) { InsertText(caret(), *m_ctx.typing, s); }
    void setAlignment(Qt::Alignment a) {
        m_ctx.typing->alignment = a;
        ApplyParagraphFormat(caret(), *m_ctx.typing);
    }
    void changeIndents(double first, double right) {
        m_ctx.typing->firstIndentPt += first;
        m_ctx.typing->rightIndentPt += right;
        ApplyParagraphFormat(caret(), *m_ctx.typing);
    }
    double size() const {
        const double s = m_ctx.typing->character.fontPointSize();
        return s > 0 ? s : 12;
    }
    void setSize(double s) { fmt().setFontPointSize(std::clamp(s, 1.0, 1638.0)); }
    void setBold(bool on) { fmt().setFontWeight(on ? QFont::Bold : QFont::Normal); }
    void setPlain() {
        setBold(false);
        fmt().setFontItalic(false);
        fmt().setFontUnderline(false);
        fmt().setFontStrikeOut(false);
    }
    void setFontName(const QString& name) { fmt().setFontFamilies(QStringList{name}); }
    void setColor(int rgb) { fmt().setForeground(QColor(QRgb(0xFF000000u | unsigned(rgb)))); }

    SavedAttributes snapshot() const;
    void putBack(const SavedAttributes& s);
    void save(const QString& tag) { m_saved[tag] = snapshot(); }
    void restore(const QString& tag);
    void applyStyles(const ParsedTag& tag);
    void applyStyleAttribute(const QString& style);
    bool lineHoldsText(bool ignoreSpaces) const;
    QString resolve(const QString& name) const;

    void onTag(const ParsedTag& tag);
    void onList(const ParsedTag& tag);
    void onListItem(const ParsedTag& tag);
    void onLink(const ParsedTag& tag);
    void onFont(const ParsedTag& tag);
    void onRule(const ParsedTag& tag);
    void onImage(const ParsedTag& tag);
    void onStyleSheetLink(const ParsedTag& tag);

    RenderContext& m_ctx;
    QString m_folder;
    TCSS m_css;
    std::map<QString, SavedAttributes> m_saved;
    bool m_inHead = false, m_inScript = false, m_inStyle = false, m_inPre = false;
    bool m_inTable = false, m_inFont = false, m_inSpan = false, m_paragraphOpen = false;
    QString m_styleText;
    int m_depth = 0;
    int m_overflowDepth = 0; // lists opened beyond the deepest level kept
    bool m_justOpened = false;
    std::array<int, kMaxListDepth + 1> m_counter{};
    std::array<bool, kMaxListDepth + 1> m_itemIndented{};
    std::optional<QBrush> m_rememberedBackground;
    bool m_backgroundSet = false;
    SavedAttributes m_linkSaved, m_preSaved, m_codeSaved;
};

SavedAttributes Walker::snapshot() const {
    const QTextCharFormat& f = m_ctx.typing->character;
    SavedAttributes s;
    s.size = size();
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        s.color = f.foreground();
    }
    s.fontNames = f.fontFamilies().toStringList();
    s.bold = f.fontWeight() >= QFont::Bold;
    s.italic = f.fontItalic();
    s.underline = f.fontUnderline();
    s.strikeout = f.fontStrikeOut();
    s.alignment = m_ctx.typing->alignment;
    return s;
}

void Walker::putBack(const SavedAttributes& s) {
    setSize(s.size);
    if (s.color) {
        fmt().setForeground(*s.color);
    } else {
        fmt().clearForeground();
    }
    fmt().setFontFamilies(s.fontNames);
    setBold(s.bold);
    fmt().setFontItalic(s.italic);
    fmt().setFontUnderline(s.underline);
    fmt().setFontStrikeOut(s.strikeout);
}

void Walker::restore(const QString& tag) {
    const auto it = m_saved.find(tag);
    if (it != m_saved.end()) {
        setAlignment(it->second.alignment);
        putBack(it->second);
    }
    if (m_backgroundSet) {
        if (m_rememberedBackground) {
            fmt().setBackground(*m_rememberedBackground);
        } else {
            fmt().clearBackground();
        }
    }
}

void Walker::applyStyles(const ParsedTag& tag) {
    TextAttributes a;
    const QTextCharFormat& f = fmt();
    const QStringList families = f.fontFamilies().toStringList();
    a.fontName = families.isEmpty() ? std::string() : families.first().toStdString();
    a.size = static_cast<int>(std::lround(size()));
    a.color = f.hasProperty(QTextFormat::ForegroundBrush)
                  ? static_cast<int>(f.foreground().color().rgb() & 0xFFFFFF)
                  : -1;
    a.bold = f.fontWeight() >= QFont::Bold;
    a.italic = f.fontItalic();
    a.underline = f.fontUnderline();
    a.strikeout = f.fontStrikeOut();
    const Qt::Alignment al = m_ctx.typing->alignment;
    a.alignment = al & Qt::AlignHCenter ? TextAlign::Center
                  : al & Qt::AlignRight ? TextAlign::Right
                                        : TextAlign::Left;
    const TextAttributes before = a;
    m_css.DoCSS(&a, tag.attr(QStringLiteral("CLASS")).toStdString(),
                tag.attr(QStringLiteral("ID")).toStdString(), tag.name.toStdString());
    if (a.fontName != before.fontName) {
        setFontName(QString::fromStdString(a.fontName));
    }
    if (a.size != before.size) {
        setSize(a.size);
    }
    if (a.color != before.color && a.color >= 0) {
        setColor(a.color);
    }
    if (a.bold != before.bold) {
        setBold(a.bold);
    }
    fmt().setFontItalic(a.italic);
    fmt().setFontUnderline(a.underline);
    fmt().setFontStrikeOut(a.strikeout);
    if (a.alignment != before.alignment) {
        setAlignment(a.alignment == TextAlign::Center  ? Qt::AlignHCenter
                     : a.alignment == TextAlign::Right ? Qt::AlignRight
                                                       : Qt::AlignLeft);
    }
}

void Walker::applyStyleAttribute(const QString& style) {
    if (style.isEmpty()) {
        return;
    }
    const QString family = styleProperty(style, QStringLiteral("font-family"));
    if (!family.isEmpty()) {
        setFontName(family);
    }
    const QString fontSize = styleProperty(style, QStringLiteral("font-size"));
    if (!fontSize.isEmpty()) {
        TextAttributes a;
        a.size = static_cast<int>(std::lround(size()));
        const int before = a.size;
        ApplyCSSDeclaration(a, "FONT-SIZE", fontSize.toUpper().toStdString());
        if (a.size != before) {
            setSize(a.size);
        }
    }
    const int background =
        ParseHTMLColor(styleProperty(style, QStringLiteral("background-color")).toStdString());
    if (background != -1) {
        if (!m_backgroundSet) {
            m_backgroundSet = true;
            m_rememberedBackground = QBrush(m_ctx.windowColor);
        }
        if (fmt().hasProperty(QTextFormat::BackgroundBrush)) {
            m_rememberedBackground = fmt().background();
        }
        fmt().setBackground(QColor(QRgb(0xFF000000u | unsigned(background))));
    }
    const QString fontStyle = styleProperty(style, QStringLiteral("font-style")).toUpper();
    if (fontStyle == u"BOLD" || fontStyle == u"ITALIC" || fontStyle == u"UNDERLINE" ||
        fontStyle == u"STRIKEOUT") {
        setPlain();
        setBold(fontStyle == u"BOLD");
        fmt().setFontItalic(fontStyle == u"ITALIC");
        fmt().setFontUnderline(fontStyle == u"UNDERLINE");
        fmt().setFontStrikeOut(fontStyle == u"STRIKEOUT");
    }
    const int color = ParseHTMLColor(styleProperty(style, QStringLiteral("color")).toStdString());
    if (color != -1) {
        setColor(color);
    }
}

bool Walker::lineHoldsText(bool ignoreSpaces) const {
    const QTextBlock block = m_ctx.caret->block();
    if (block == m_ctx.caret->document()->firstBlock()) {
        return false;
    }
    const QString text = block.text();
    if (!ignoreSpaces) {
        return !text.isEmpty();
    }
    for (QChar c : text) {
        if (c != u' ') {
            return true;
        }
    }
    return false;
}

// A name as given when such a file exists (relative to the current folder), otherwise the same
// name inside the document's folder when that exists; otherwise empty.
QString Walker::resolve(const QString& name) const {
    if (name.isEmpty() || name.contains(QChar(0))) {
        return {};
    }
    if (QFileInfo(name).isFile()) {
        return name;
    }
    if (!m_folder.isEmpty() && QDir::isRelativePath(name)) {
        const QString inFolder = QDir(m_folder).filePath(name);
        if (QFileInfo(inFolder).isFile()) {
            return inFolder;
        }
    }
    return {};
}

void Walker::onList(const ParsedTag& tag) {
    const bool ordered = tag.name == u"OL";
    if (!tag.closing) {
        if (m_depth >= kMaxListDepth) {
            ++m_overflowDepth; // deeper lists carry on as items of the deepest level
            newline();
            return;
        }
        m_depth = std::max(1, m_depth + 1);
        m_justOpened = true;
        m_counter[m_depth] = ordered ? 0 : -1;
        // A list that opens starts without an indented item, also where an earlier list at
        // this level left its mark.
        m_itemIndented[m_depth] = false;
        newline();
        return;
    }
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        newline();
        return;
    }
    if (m_depth == 0) {
        return;
    }
    newline();
    m_justOpened = false;
    if (!ordered) {
        changeIndents(-kIndentStepPt, 0);
        --m_depth;
    } else {
        --m_counter[m_depth];
        --m_depth;
        if (m_itemIndented[m_depth]) {
            changeIndents(-kIndentStepPt, 0);
        }
        if (m_depth == 0) {
            changeIndents(-kIndentStepPt, 0);
        }
    }
}

void Walker::onListItem(const ParsedTag& tag) {
    if (tag.closing) {
        newline();
        return;
    }
    const int level = m_depth;
    if (m_itemIndented[level]) {
        m_itemIndented[level] = false;
        if (!m_justOpened) {
            newline();
        }
        changeIndents(-kIndentStepPt, 0);
    }
    newline();
    if (!m_itemIndented[level]) {
        changeIndents(kIndentStepPt, 0);
        m_itemIndented[level] = true;
    }
    if (level >= 1 && m_counter[level] >= 0) {
        ++m_counter[level];
        insert(QString::number(m_counter[level]) + QStringLiteral(". "));
    } else {
        insert(QStringLiteral("\u2022  "));
    }
    m_justOpened = false;
}

void Walker::onLink(const ParsedTag& tag) {
    if (tag.closing) {
        putBack(m_linkSaved);
        if (!m_ctx.urls->isEmpty() && m_ctx.urls->last().rec.kind != kLinkAnchor) {
            auto& rec = m_ctx.urls->last().rec;
            rec.length = caret().position() - rec.start;
        }
        return;
    }
    m_linkSaved = snapshot();
    fmt().setFontUnderline(true);
    fmt().setForeground(kLinkColor);
    const QString href = tag.attr(QStringLiteral("HREF"));
    const QString name = tag.attr(QStringLiteral("NAME"));
    if (!href.isEmpty()) {
        TLinkRec rec;
        rec.start = caret().position();
        QString target = href;
        const QString trimmed = target.trimmed();
        const bool web = trimmed.size() < 600 && !trimmed.contains(u' ') &&
                         (trimmed.startsWith(QStringLiteral("HTTP"), Qt::CaseInsensitive) ||
                          trimmed.contains(QStringLiteral("WWW."), Qt::CaseInsensitive));
        if (web) {
            rec.kind = kLinkWebOrJump;
            if (target.startsWith(QStringLiteral("WWW."), Qt::CaseInsensitive)) {
                target = QStringLiteral("http://") + target;
            }
        } else {
            const QString file = target.startsWith(u'#') ? QString() : resolve(target);
            if (!file.isEmpty()) {
                target = QStringLiteral("file:///") + QFileInfo(file).absoluteFilePath();
            }
            if (target.startsWith(QStringLiteral("file:///"), Qt::CaseInsensitive)) {
                insert(QStringLiteral("[FILE] "));
                rec.kind = kLinkFile;
            } else {
                rec.kind = kLinkWebOrJump;
            }
        }
        m_ctx.urls->append({target, rec});
    } else if (!name.isEmpty()) {
        TLinkRec rec;
        rec.start = caret().position();
        QString anchor = name;
        if (anchor.startsWith(QStringLiteral("Contents:"))) {
            anchor = anchor.mid(9);
            rec.kind = kLinkContents;
            m_ctx.urls->append({anchor, rec});
            putBack(m_linkSaved);
            newline();
            return;
        }
        rec.kind = kLinkAnchor;
        m_ctx.urls->append({anchor, rec});
        putBack(m_linkSaved);
    }
}

void Walker::onFont(const ParsedTag& tag) {
    if (tag.closing) {
        if (m_inFont) {
            m_inFont = false;
            restore(tag.name);
        }
        return;
    }
    save(tag.name);
    m_inFont = true;
    applyStyles(tag);
    const QString sizeText = tag.attr(QStringLiteral("SIZE")).trimmed();
    bool ok = false;
    if (sizeText.startsWith(u'+') || sizeText.startsWith(u'-')) {
        const int n = sizeText.mid(1).toInt(&ok);
        if (ok && n >= 0 && n <= 1000) {
            setSize(size() + (sizeText.startsWith(u'+') ? 3 : -3) * n);
        }
    } else {
        static constexpr int kSizes[] = {4, 7, 10, 13, 14, 19, 27};
        const int n = sizeText.toInt(&ok);
        if (ok && n >= 1 && n <= 7) {
            setSize(kSizes[n - 1]);
        }
    }
    const int color = ParseHTMLColor(tag.attr(QStringLiteral("COLOR")).toStdString());
    if (color != -1) {
        setColor(color);
    }
    const QString face = tag.attr(QStringLiteral("FACE"));
    if (!face.isEmpty()) {
        setFontName(face);
    }
    applyStyleAttribute(tag.attr(QStringLiteral("STYLE")));
}

void Walker::onRule(const ParsedTag& tag) {
    const Qt::Alignment alignment = m_ctx.typing->alignment;
    const SavedAttributes saved = snapshot();
    if (tag.attr(QStringLiteral("ALIGN")).toUpper() == u"CENTER") {
        setAlignment(Qt::AlignHCenter);
    }
    QString width = tag.attr(QStringLiteral("WIDTH")).toUpper().trimmed();
    if (width.isEmpty()) {
        width = QStringLiteral("60%");
    }
    bool percent = false;
    if (width.endsWith(u'%')) {
        percent = true;
        width.chop(1);
    } else if (width.endsWith(QStringLiteral("PX"))) {
        width.chop(2);
    }
    bool ok = false;
    long long value = width.toLongLong(&ok);
    if (!ok) {
        value = -1;
    }
    setSize(10);
    newline();
    const int available = std::max(0, m_ctx.clientWidthPx - m_ctx.marginWidthPx);
    const int underscore =
        std::max(1, QFontMetrics(QGuiApplication::font()).horizontalAdvance(u'_'));
    long long count = available / underscore + 1;
    if (percent) {
        count = std::llround(static_cast<double>(count) * std::min<long long>(value, 100) / 100.0);
    } else if (value < available) {
        count = value / underscore + 1;
    }
    count = std::clamp<long long>(count, 0, 10000);
    setPlain();
    fmt().setForeground(Qt::black);
    insert(QString(static_cast<qsizetype>(count), u'_'));
    newline();
    setAlignment(alignment);
    if (saved.color) {
        fmt().setForeground(*saved.color);
    } else {
        fmt().clearForeground();
    }
    setSize(saved.size);
}

void Walker::onImage(const ParsedTag& tag) {
    const QString src = tag.attr(QStringLiteral("SRC"));
    if (src.isEmpty()) {
        return;
    }
    const SavedAttributes saved = snapshot();
    fmt().setFontUnderline(true);
    fmt().setForeground(kLinkColor);

    // A size: a trailing "PX" dropped; "N%" of the client size; a positive whole number as
    // pixels; anything else is not given (-1).
    auto sizeOf = [](QString text, int client, bool percentOfClient) {
        text = text.trimmed().toUpper();
        if (text.endsWith(QStringLiteral("PX"))) {
            text.chop(2);
        }
        bool ok = false;
        if (text.endsWith(u'%')) {
            const int pc = text.left(text.size() - 1).toInt(&ok);
            if (ok && pc > 0 && pc <= 10000) {
                return percentOfClient ? static_cast<int>(std::lround(client * pc / 100.0)) : -1;
            }
            return -1;
        }
        const int v = text.toInt(&ok);
        return ok && v > 0 ? v : -1;
    };
    const QString classval = tag.attr(QStringLiteral("CLASS"));
    auto pick = [&](const QString& attrName, const char* prop) {
        QString v = tag.attr(attrName);
        const std::string fromTag = m_css.GetValueFromCSS("IMG", prop, "");
        if (!fromTag.empty()) {
            v = QString::fromStdString(fromTag);
        }
        if (!classval.isEmpty()) {
            const std::string fromClass =
                m_css.GetValueFromCSS(classval.toStdString(), prop, "CLASS");
            if (!fromClass.empty()) {
                v = QString::fromStdString(fromClass);
            }
        }
        return v;
    };
    int width = sizeOf(pick(QStringLiteral("WIDTH"), "WIDTH"), m_ctx.clientWidthPx, true);
    int height = sizeOf(pick(QStringLiteral("HEIGHT"), "HEIGHT"), m_ctx.clientHeightPx, true);

    const QString file = resolve(src);
    const QString suffix = QFileInfo(src).suffix().toUpper();
    bool shown = false;
    if (!file.isEmpty() && (suffix == u"JPG" || suffix == u"JPEG")) {
        QImageReader reader(file, "JPEG");
        const QSize natural = reader.size();
        // Pictures past 100 megapixels are refused rather than decoded.
        if (natural.isValid() && qint64(natural.width()) * natural.height() <= 100'000'000) {
            QImage picture = reader.read();
            if (!picture.isNull()) {
                if (width > 0 && height <= 0) {
                    height = static_cast<int>(
                        std::lround(double(width) * picture.height() / picture.width()));
                } else if (height > 0 && width <= 0) {
                    width = static_cast<int>(
                        std::lround(double(height) * picture.width() / picture.height()));
                }
                if (width <= 0) {
                    width = picture.width();
                }
                if (height <= 0) {
                    height = picture.height();
                }
                width = std::clamp(width, 1, 8000);
                height = std::clamp(height, 1, 8000);
                if (picture.size() != QSize(width, height)) {
                    picture = picture.scaled(width, height, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
                }
                // The picture lives in the document's own resources; the user's clipboard is
                // never touched.
                QTextDocument* doc = caret().document();
                const QString key = QStringLiteral("pixmora-help-image:%1/%2")
                                        .arg(caret().position())
                                        .arg(QFileInfo(file).fileName());
                doc->addResource(QTextDocument::ImageResource, QUrl(key), picture);
                QTextImageFormat image;
                image.setName(key);
                image.setWidth(width);
                image.setHeight(height);
                caret().insertImage(image);
                shown = true;
            }
        }
    }
    if (!shown) {
        const QString alt = tag.attr(QStringLiteral("ALT"));
        const QString label = alt.isEmpty() ? QFileInfo(src).fileName() : alt;
        const QString placeholder = QStringLiteral("[IMAGE: \"") + label + QStringLiteral("\"]");
        TLinkRec rec;
        rec.start = caret().position();
        rec.length = static_cast<int>(placeholder.size());
        rec.kind = kLinkImage;
        insert(placeholder);
        m_ctx.urls->append({file.isEmpty() ? src : file, rec});
    }
    putBack(saved);
}

void Walker::onStyleSheetLink(const ParsedTag& tag) {
    if (tag.attr(QStringLiteral("REL")).toUpper() != u"STYLESHEET") {
        return;
    }
    const QString href = tag.attr(QStringLiteral("HREF"));
    const QString file = resolve(href);
    if (!file.isEmpty()) {
        m_css.LoadCSSFromFile(QFile::encodeName(file).toStdString());
    }
}

void Walker::onTag(const ParsedTag& tag) {
    const QString& name = tag.name;
    const bool open = !tag.closing;
    if (name == u"B") {
        setBold(open);
    } else if (name == u"I") {
        fmt().setFontItalic(open);
    } else if (name == u"U") {
        fmt().setFontUnderline(open);
    } else if (name == u"BR") {
        newline();
    } else if (name == u"CENTER") {
        setAlignment(open ? Qt::AlignHCenter : Qt::AlignLeft);
    } else if (name == u"P") {
        if (open) {
            m_paragraphOpen = true;
            if (lineHoldsText(true)) {
                newline();
            }
            newline();
            save(name);
            applyStyles(tag);
            const QString align = tag.attr(QStringLiteral("ALIGN")).toUpper();
            setAlignment(align == u"RIGHT"    ? Qt::AlignRight
                         : align == u"CENTER" ? Qt::AlignHCenter
                                              : Qt::AlignLeft);
        } else {
            m_paragraphOpen = false;
            if (lineHoldsText(false)) {
                newline();
            }
            restore(name);
        }
    } else if (name.size() == 2 && name[0] == u'H' && name[1] >= u'1' && name[1] <= u'5') {
        const int level = name[1].unicode() - u'0';
        if (open) {
            if (m_paragraphOpen) {
                newline();
            }
            save(name);
            newline();
            if (level == 1) {
                newline();
                setBold(true);
            } else if (level == 3) {
                setPlain();
                setBold(true);
                fmt().setFontItalic(true);
            } else if (level >= 4) {
                setPlain();
                setBold(true);
            }
            static constexpr int kGrowth[] = {12, 7, 5, 2, 1};
            setSize(size() + kGrowth[level - 1]);
            const QString align = tag.attr(QStringLiteral("ALIGN")).toUpper();
            if (align == u"LEFT") {
                setAlignment(Qt::AlignLeft);
            } else if (align == u"RIGHT") {
                setAlignment(Qt::AlignRight);
            } else if (align == u"CENTER") {
                setAlignment(Qt::AlignHCenter);
            }
            applyStyles(tag);
        } else {
            if (level <= 3) {
                newline();
            }
            restore(name);
        }
    } else if (name == u"UL" || name == u"OL") {
        onList(tag);
    } else if (name == u"LI") {
        onListItem(tag);
    } else if (name == u"A") {
        onLink(tag);
    } else if (name == u"PRE") {
        if (open) {
            m_inPre = true;
            save(name);
            m_preSaved = snapshot();
            newline();
            setFontName(QStringLiteral("Courier New"));
            setSize(size() - 1);
            applyStyles(tag);
        } else if (m_inPre) {
            m_inPre = false;
            newline();
            fmt().setFontFamilies(m_preSaved.fontNames);
            setSize(m_preSaved.size);
            restore(name);
        }
    } else if (name == u"CODE") {
        if (open) {
            save(name);
            m_codeSaved = snapshot();
            setFontName(QStringLiteral("Courier New"));
            setSize(size() - 1);
            applyStyles(tag);
        } else {
            fmt().setFontFamilies(m_codeSaved.fontNames);
            setSize(m_codeSaved.size);
            restore(name);
        }
    } else if (name == u"STYLE") {
        m_inStyle = open;
        if (!open) {
            m_css.LoadCSSFromString(m_styleText.toStdString());
            m_styleText.clear();
        }
    } else if (name == u"FONT") {
        onFont(tag);
    } else if (name == u"SPAN") {
        if (open) {
            m_inSpan = true;
            save(name);
            applyStyles(tag);
            applyStyleAttribute(tag.attr(QStringLiteral("STYLE")));
        } else if (m_inSpan) {
            m_inSpan = false;
            restore(name);
        }
    } else if (name == u"HR") {
        onRule(tag);
    } else if (name == u"TABLE") {
        newline();
        m_inTable = open;
        if (!open) {
            insert(QStringLiteral("---------"));
            newline();
        }
    } else if (name == u"TR") {
        if (open && m_inTable) {
            newline();
            insert(QStringLiteral("---------"));
            newline();
        }
    } else if (name == u"TD") {
        if (open && m_inTable) {
            newline();
            applyStyles(tag);
        }
    } else if (name == u"TH" || name == u"CITE" || name == u"Q") {
        if (open) {
            save(name);
            if (name == u"TH") {
                setPlain();
                setBold(true);
            } else {
                fmt().setFontItalic(true);
            }
            applyStyles(tag);
        } else {
            restore(name);
        }
    } else if (name == u"BLOCKQUOTE") {
        if (open) {
            save(name);
            newline();
            changeIndents(kQuoteIndentPt, kQuoteIndentPt);
            restore(name);
            applyStyles(tag);
        } else {
            newline();
            changeIndents(-kQuoteIndentPt, -kQuoteIndentPt);
            restore(name);
        }
    } else if (name == u"SCRIPT") {
        m_inScript = open;
    } else if (name == u"HEAD") {
        m_inHead = open;
    } else if (name == u"LINK") {
        onStyleSheetLink(tag);
    } else if (name == u"IMG") {
        onImage(tag);
    }
}

void Walker::run(const QString& h) {
    const qsizetype n = h.size();
    qsizetype p = 0;
    // A search for "-->" that failed from some position fails from every later one; remembering
    // it keeps many unterminated comments linear.
    qsizetype noCommentEndFrom = n + 1;
    QString piece;
    while (p < n) {
        if (h[p] != u'<') {
            if (m_inHead || m_inScript) {
                ++p;
                continue;
            }
            qsizetype q = h.indexOf(u'<', p);
            if (q < 0) {
                q = n;
            }
            piece = h.mid(p, q - p);
            p = q;
            if (m_inStyle) {
                m_styleText = piece;
            }
            piece.replace(u'\t', u' ');
            if (!m_inPre) {
                QString collapsed;
                collapsed.reserve(piece.size());
                for (QChar c : piece) {
                    if (c == u'\r' || c == u'\n') {
                        continue;
                    }
                    if (c == u' ' && !collapsed.isEmpty() && collapsed.back() == u' ') {
                        continue;
                    }
                    collapsed += c;
                }
                piece = collapsed;
            }
            if (!m_inStyle && !piece.isEmpty()) {
                insert(DecodeEntities(piece));
            }
            continue;
        }
        qsizetype q = p + 1;
        while (q < n && h[q] == u' ') {
            ++q;
        }
        if (n - q >= 3 + 5 && h[q] == u'!' && h[q + 1] == u'-' && h[q + 2] == u'-') {
            const qsizetype from = p + 2;
            qsizetype end = -1;
            if (from < noCommentEndFrom) {
                end = h.indexOf(QStringLiteral("-->"), from);
                if (end < 0) {
                    noCommentEndFrom = from;
                }
            }
            if (end >= 0) {
                p = end + 3;
                continue;
            }
        }
        bool closing = false;
        if (q < n && h[q] == u'/') {
            closing = true;
            ++q;
        }
        const qsizetype gt = h.indexOf(u'>', q);
        if (gt < 0) {
            break; // an unterminated tag ends the document
        }
        onTag(parseTag(h.mid(q, gt - q).trimmed(), closing));
        p = gt + 1;
    }
}

} // namespace

void RenderHTML(RenderContext& ctx, const QString& html, const QString& folderforCSS) {
    if (ctx.caret == nullptr || ctx.typing == nullptr || ctx.urls == nullptr) {
        return;
    }
    Walker walker(ctx, folderforCSS);
    walker.run(html);
}

TypingAttributes DefaultTypingAttributes(const QFont& font) {
    TypingAttributes t;
    t.character.setFontFamilies(QStringList{font.family()});
    t.character.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : 12);
    t.character.setFontWeight(QFont::Normal);
    t.character.setFontItalic(false);
    t.character.setFontUnderline(false);
    t.character.setFontStrikeOut(false);
    return t;
}

void ApplyParagraphFormat(QTextCursor& caret, const TypingAttributes& typing) {
    QTextBlockFormat block;
    block.setAlignment(typing.alignment);
    block.setLeftMargin(pointsToPixels(std::max(0.0, typing.firstIndentPt)));
    block.setRightMargin(pointsToPixels(std::max(0.0, typing.rightIndentPt)));
    caret.mergeBlockFormat(block);
}

void InsertNewline(QTextCursor& caret, const TypingAttributes& typing) {
    caret.insertBlock(caret.blockFormat(), typing.character);
    ApplyParagraphFormat(caret, typing);
}

void InsertText(QTextCursor& caret, const TypingAttributes& typing, const QString& text) {
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (i > from) {
                caret.insertText(text.mid(from, i - from), typing.character);
            }
            InsertNewline(caret, typing);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
                ++i;
            }
            from = i + 1;
        }
    }
    if (from < n) {
        caret.insertText(text.mid(from), typing.character);
    }
}

QString DecodeEntities(const QString& text) {
    if (!text.contains(u'&')) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'&' || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        const bool numeric = next == u'#';
        const bool letter = next.unicode() < 128 && next.isLetter() &&
                            EntityStartsWith(static_cast<char>(next.unicode()));
        qsizetype semi = -1;
        if (numeric || letter) {
            for (qsizetype k = i + 1; k < n && k <= i + 10; ++k) {
                if (text[k] == u';') {
                    semi = k;
                    break;
                }
            }
        }
        char32_t decoded = 0;
        if (semi > 0) {
            if (numeric) {
                const QString digits = text.mid(i + 2, semi - i - 2);
                bool ok = !digits.isEmpty();
                for (QChar d : digits) {
                    ok = ok && d >= u'0' && d <= u'9';
                }
                if (ok) {
                    decoded = NumericReferenceChar(digits.toLongLong());
                }
            } else {
                decoded = LookupEntity(text.mid(i + 1, semi - i - 1).toStdString());
            }
        }
        if (decoded == 0) {
            out += c;
            continue;
        }
        const char32_t one[1] = {decoded};
        out += QString::fromUcs4(one, 1);
        i = semi;
    }
    return out;
}

} // namespace pixmora
