/*
 * Shapes paths and texts for messages and INI lines, and checks that a file can be read before it
 * is used.
 */
#include "files/FileText.h"

#include <fstream>

#include "params/ParamMessages.h"
#include "platform/Cp1250.h"

std::string PathText(const std::filesystem::path& path) { return Utf8ToCp1250(path.string()); }

std::string SingleLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Skipping the LF of a CR LF pair makes the pair a single blank: "a\r\nb" gives "a b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out.push_back(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
  }
  return out;
}

bool CheckReadableFile(const std::filesystem::path& path, TParamMessages& messages) {
  std::error_code ec;
  // The error_code form keeps is_regular_file from throwing; the stream is opened only to test
  // access and is closed at once.
  if (std::filesystem::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary)) return true;
  messages.ShowError(Hu("A(z) \"") + PathText(path) + Hu("\" fájl nem olvasható."));
  return false;
}
