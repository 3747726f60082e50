#pragma once
// Texts between the program and Qt's Unicode strings. Windows only hold QStrings. The program's
// own texts (captions, language files, messages) are code-page bytes; rule and condition texts
// are Unicode in UTF-8, so that every character typed is kept.

#include <QString>

#include <string>
#include <string_view>

class QPlainTextEdit;

namespace textmason {

// Every byte has a character, so this is exact both ways for a text that came from bytes.
QString ToQString(std::string_view text);
// Characters that the code page cannot hold become "?".
std::string FromQString(const QString& text);

// Rule and condition texts, UTF-8 both ways: no character is lost. Malformed UTF-8 (which no
// window or list file gives) shows as U+FFFD.
QString Utf8ToQString(std::string_view utf8);
std::string Utf8FromQString(const QString& text);
// A memo's text with CR LF line breaks, every character kept (no-break spaces included).
std::string MemoUtf8(const QPlainTextEdit& memo);
// Shows `utf8` in a memo; CR LF, a lone CR and a lone LF all become one line break.
void SetMemoUtf8(QPlainTextEdit& memo, std::string_view utf8);

// A text with every CR LF and lone CR made one LF, the line break of Qt's text boxes.
QString WithLineBreaks(QString text);

// An error message: file names in it are the system's bytes (UTF-8), the rest is code-page text.
QString ErrorText(const char* message);

// File names and paths are the system's bytes; they are shown as the system decodes them.
QString PathToQString(const std::string& path);
std::string PathFromQString(const QString& path);

}  // namespace textmason
