/*
 * Converts between byte strings and QString along separate routes: the code page byte by byte,
 * UTF-8 for rules and memos, and the system's file name encoding for paths. A text must return by
 * the route it came in on, or its non-ASCII characters change.
 */
#include "ui/QtText.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "platform/CodePage.h"

namespace textmason {

QString ToQString(std::string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (const char c : text)
    result += QChar(static_cast<char16_t>(ToUnicode(static_cast<uint8_t>(c))));
  return result;
}

std::string FromQString(const QString& text) {
  std::string result;
  result.reserve(static_cast<size_t>(text.size()));
  // UCS-4 joins surrogate pairs, so a character above U+FFFF that the code page lacks gives one
  // "?", not two.
  for (const char32_t c : text.toUcs4()) {
    const int byte = FromUnicode(c);
    result += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return result;
}

namespace {

// A memo's text with CR LF line breaks. toPlainText() would turn no-break spaces into blanks; the
// raw text keeps them and marks line breaks as paragraph separators.
QString RawMemoText(const QPlainTextEdit& memo) {
  QString raw = memo.document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  // A soft break within a paragraph (Shift+Enter) is a separate character from the paragraph
  // separator.
  raw.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return raw;
}

}  // namespace

QString Utf8ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string Utf8FromQString(const QString& text) { return text.toStdString(); }

std::string MemoUtf8(const QPlainTextEdit& memo) { return Utf8FromQString(RawMemoText(memo)); }

void SetMemoUtf8(QPlainTextEdit& memo, std::string_view utf8) {
  memo.setPlainText(WithLineBreaks(Utf8ToQString(utf8)));
}

QString WithLineBreaks(QString text) {
  // CR LF goes first: with lone CRs replaced first, "a\r\nb" would become "a\n\nb", two breaks for
  // one.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

QString ErrorText(const char* message) {
  std::string_view bytes(message);
  QString utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Bytes that are not valid UTF-8 decode to U+FFFD; a single one makes the whole message be read
  // as code-page text.
  return utf8.contains(QChar::ReplacementCharacter) ? ToQString(bytes) : utf8;
}

QString PathToQString(const std::string& path) { return QFile::decodeName(path.c_str()); }

std::string PathFromQString(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace textmason
