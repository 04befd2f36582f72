#pragma once
// The lexical half of the help display's HTML walk: splits a help document into raw text pieces
// and tags, parses a tag's name and attributes, and decodes character references. It knows
// nothing of what a tag means; html_render.cpp builds the document from these tokens.
// QtCore only; any thread, one tokenizer per thread.

#include <QList>
#include <QString>

namespace pixmora {

struct HtmlAttribute {
    QString name; // upper-case
    QString value;
};

struct HtmlTag {
    QString name; // upper-case
    bool closing = false;
    QList<HtmlAttribute> attributes;

    // The first value of the attribute upperName (upper-case), "" when the tag has none.
    QString attr(const QString& upperName) const;
};

// Parses the text between "<" (or "</") and ">". The name runs to the first space, "/" or ">"
// and is upper-cased; a name that ends at "/" makes the tag a closing one. Then attributes, each
// a name, "=" and a value: a value in double quotes runs to the next double quote, any other to
// the next space; double quotes inside a value are removed. Parsing stops at the first attribute
// without "=". Line breaks and tabs inside the tag count as spaces.
HtmlTag ParseHtmlTag(QString text, bool closing);

struct HtmlToken {
    enum class Kind { End, Text, Tag };
    Kind kind = Kind::End;
    QString text; // Text: the raw characters up to the next "<" or the end
    HtmlTag tag;  // Tag
};

// Hands out the tokens of one document from start to end. Comments ("<!--" ... "-->") are
// skipped; an unterminated comment is read as an ordinary tag. An unterminated tag ends the
// document (Kind::End), as does its end.
class HtmlTokenizer {
public:
    explicit HtmlTokenizer(QString html);

    HtmlToken Next();

private:
    QString m_html;
    qsizetype m_pos = 0;
    // A search for "-->" that failed from some position fails from every later one; remembering
    // it keeps a document full of unterminated comments linear.
    qsizetype m_noCommentEndFrom = 0;
};

// A text piece as it is shown: tabs become spaces; unless keepLineBreaks (inside PRE), carriage
// returns and line feeds are removed (not turned into spaces) and a space after a space is
// dropped.
QString CollapseWhitespace(QString piece, bool keepLineBreaks);

// Replaces the character references of one text piece: "&#" and a decimal code, or "&" and a
// known name (see text_codec.h), ended by ";" within the next ten characters. Anything else
// stays as written.
QString DecodeEntities(const QString& text);

} // namespace pixmora
