/*
 * Splits help-document HTML into text and tag tokens one at a time, and parses the inside of each
 * tag into an upper-cased name, a closing flag and its attributes. HtmlTokenizer::Next moves a
 * position through its own copy of the string, skips comments, and returns a default-constructed
 * token once the end is reached. Attribute names are stored in upper case, so attr must be given
 * an upper-case name. CollapseWhitespace and DecodeEntities work on the text pieces afterwards.
 */
#include "help/html_tokenizer.h"

#include "help/text_codec.h"

#include <utility>

namespace pixmora {

// Returns the value of the first attribute with this name, or an empty string when none matches.
QString HtmlTag::attr(const QString& upperName) const {
    for (const auto& a : attributes) {
        if (a.name == upperName) {
            return a.value;
        }
    }
    return {};
}

HtmlTag ParseHtmlTag(QString text, bool closing) {
    HtmlTag tag;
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
    // A "/" right after the name also marks the tag as closing, so "BR/" gives name "BR" with
    // closing true.
    tag.name = text.left(i).toUpper();
    if (i < n && text[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    // Parsing stops at the first attribute without its own "=", and every attribute after it is
    // dropped. For example, in "IMG alt src=x" the "=" found belongs to src, so the name "alt src"
    // contains a space and no attribute is kept.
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
        // A quoted value runs to the next quote, or to the end if there is none. An unquoted value
        // runs to the next space.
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
        // Stray quotes inside an unquoted value are removed, so a"b becomes ab.
        value.remove(u'"');
        tag.attributes.append({name.toUpper(), value});
    }
    return tag;
}

HtmlTokenizer::HtmlTokenizer(QString html)
    : m_html(std::move(html))
    , m_noCommentEndFrom(m_html.size() + 1) {}

HtmlToken HtmlTokenizer::Next() {
    const QString& h = m_html;
    const qsizetype n = h.size();
    while (m_pos < n) {
        if (h[m_pos] != u'<') {
            qsizetype q = h.indexOf(u'<', m_pos);
            if (q < 0) {
                q = n;
            }
            HtmlToken token;
            token.kind = HtmlToken::Kind::Text;
            token.text = h.mid(m_pos, q - m_pos);
            m_pos = q;
            return token;
        }
        qsizetype q = m_pos + 1;
        while (q < n && h[q] == u' ') {
            ++q;
        }
        // A comment needs "!--" and at least five more characters; its end "-->" may start two
        // characters after the "<" at the earliest.
        if (n - q >= 3 + 5 && h[q] == u'!' && h[q + 1] == u'-' && h[q + 2] == u'-') {
            const qsizetype from = m_pos + 2;
            qsizetype end = -1;
            // Once a search for "-->" from some position has failed, later comments starting at or
            // beyond it are not searched again. An unended "<!--" is then read as an ordinary tag.
            if (from < m_noCommentEndFrom) {
                end = h.indexOf(QStringLiteral("-->"), from);
                if (end < 0) {
                    m_noCommentEndFrom = from;
                }
            }
            if (end >= 0) {
                m_pos = end + 3;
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
            m_pos = n; // an unterminated tag ends the document
            break;
        }
        HtmlToken token;
        token.kind = HtmlToken::Kind::Tag;
        token.tag = ParseHtmlTag(h.mid(q, gt - q).trimmed(), closing);
        m_pos = gt + 1;
        return token;
    }
    return {};
}

// Tabs always become spaces. Without kept line breaks, CR and LF are dropped rather than turned
// into spaces, and runs of spaces shrink to one: "a \n b" becomes "a b".
QString CollapseWhitespace(QString piece, bool keepLineBreaks) {
    piece.replace(u'\t', u' ');
    if (keepLineBreaks) {
        return piece;
    }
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
    return collapsed;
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
        // A "&" at the very end is copied as it is.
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
            // The ";" must lie within ten characters after the "&", or the reference is left
            // undecoded.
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
        // If there is no ";", a digit check fails, or the lookup gives 0, only the "&" is copied
        // here. The characters after it are then copied as plain text.
        if (decoded == 0) {
            out += c;
            continue;
        }
        const char32_t one[1] = {decoded};
        out += QString::fromUcs4(one, 1);
        // Continues after the ";" once the loop increments i.
        i = semi;
    }
    return out;
}

} // namespace pixmora
