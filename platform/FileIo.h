#pragma once
// Whole-file reading and writing for the program's own small files.

#include <string>
#include <string_view>

namespace textmason {

// Reads a whole file. Throws Error, naming the file and the reason, when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Replaces a file's content by writing a temporary file beside it and renaming it over the file,
// so that a failure leaves the old file as it was. Returns false on any failure.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace textmason
