// Reading a saved option string back with the suite's switch readers, on a
// private copy so the caller's text stays as it was.
#pragma once

#include <string>
#include <vector>

namespace kvt::options {

class SwitchLine {
public:
    explicit SwitchLine(const std::string& text) : line_(text.begin(), text.end()) { line_.push_back('\0'); }

    // Flag /X.
    bool flag(char letter);
    // Number /X123; `fallback` when missing.
    int number(char letter, int fallback = 0);
    // Text /Xword; `found` tells whether the switch was there (a bare /X gives
    // an empty text).
    std::string text(char letter, const std::string& fallback = {}, bool* found = nullptr);

private:
    std::vector<char> line_;
};

// Appends " /x<text>" when the text is not empty ("/x\"t t\"" when it holds blanks).
void put_text(std::string& out, char letter, const std::string& text);
// Appends " /x<value>" when the value is not 0.
void put_number(std::string& out, char letter, int value);
// Appends " /x".
void put_flag(std::string& out, char letter, bool on);

}  // namespace kvt::options
