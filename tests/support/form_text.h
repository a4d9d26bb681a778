#pragma once
// The text of a race's form file, built entry by entry, and fixed-width record values, for
// tests and benchmarks that make race folders of their own. Header only.

#include <string>

namespace qvtest {

class FormText {
public:
    // The header of a screen of rows x columns.
    explicit FormText(int rows = 24, int columns = 80) { entry("81", rows, columns, 0, ""); }

    // One entry: its kind in hexadecimal as the file holds it, row, column, length and text.
    FormText& entry(const std::string& kind, int row, int col, int length, const std::string& text,
                    const std::string& attribute = "7") {
        text_ += kind + "\r\n" + std::to_string(row) + " " + std::to_string(col) + "\r\n" + attribute + "\r\n" +
                 std::to_string(length) + "\r\n" + text + "\r\n";
        return *this;
    }

    // A label in column 1 and the data field of that kind behind it in fieldColumn.
    FormText& labelled(int row, const std::string& label, const std::string& kind, int length, int fieldColumn) {
        entry("0", row, 1, static_cast<int>(label.size()), label);
        return entry(kind, row, fieldColumn, length, "");
    }

    // The whole file, ended by its form feed.
    std::string text() const { return text_ + "\f"; }

private:
    std::string text_;
};

// A value at its field's width: cut or blank-filled, right-justified when asked.
inline std::string fitted(std::string text, size_t length, bool right) {
    if (text.size() > length) text = right ? text.substr(text.size() - length) : text.substr(0, length);
    if (right) return std::string(length - text.size(), ' ') + text;
    text.resize(length, ' ');
    return text;
}

}  // namespace qvtest
