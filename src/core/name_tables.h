#pragma once
// Constant texts shared by several subsystems: reply and mapping file names of the online
// services, the PDF writer's font names and content operators, and the base64 alphabet.

// Files of the race folder written and read by the online-service code.
inline constexpr const char* pellmarkMappingFileName = "PellmarkMapping.txt";
inline constexpr const char* pellmarkResultSetsFileName = "PellmarkResultSets.txt";
inline constexpr const char* runSignUpHeaderMappingFileName = "RunSignUp_header_mapping.ini";
inline constexpr const char* xactEventFileName = "XactEvent.ini";

// The 14 standard Type 1 fonts. Every PDF the program writes holds them as objects 1 to 14
// in this order; a font's position plus one is its font-width identifier.
inline constexpr int pdfFontCount = 14;
extern const char* const pdfFontNames[pdfFontCount];

// Operators of PDF page content.
namespace pdfop {
inline constexpr const char* beginText = "BT";
inline constexpr const char* endText = "ET";
inline constexpr const char* font = "Tf";
inline constexpr const char* textMatrix = "Tm";
inline constexpr const char* showText = "Tj";
inline constexpr const char* fillColor = "rg";
inline constexpr const char* strokeColor = "RG";
inline constexpr const char* moveTo = "m";
inline constexpr const char* lineTo = "l";
inline constexpr const char* rectangle = "re";
inline constexpr const char* fill = "f";
inline constexpr const char* stroke = "S";
inline constexpr const char* lineWidth = "w";
inline constexpr const char* saveState = "q";
inline constexpr const char* restoreState = "Q";
inline constexpr const char* transform = "cm";
inline constexpr const char* drawObject = "Do";
}  // namespace pdfop

// The standard base64 alphabet (SMTP authentication, mail attachments, timing services).
inline constexpr const char* base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
