// Resource numbers and the string table. The numbers are the program's fixed
// resource numbers, so texts and controls are named by the same values
// everywhere; wx ids for commands come from WxIds.h, never from here.
#pragma once

#include <string>

// windows.h maps LoadString to LoadStringA/LoadStringW.
#ifdef LoadString
#undef LoadString
#endif

namespace res {

// Menu, frame icon and document-template string.
inline constexpr unsigned int IDR_MAINFRAME = 128;

// Dialogs.
inline constexpr unsigned int IDD_ABOUTBOX = 100;
inline constexpr unsigned int IDD_MAIN_FORM = 131;
inline constexpr unsigned int IDD_SEARCH = 132;

// Controls of the main form.
inline constexpr unsigned int IDC_FIND = 1002;
inline constexpr unsigned int IDC_DEVICE_LIST = 1030;
inline constexpr unsigned int IDC_HINT_LEFT = 1031;
inline constexpr unsigned int IDC_HINT_RIGHT = 1032;

// Controls of the search dialog.
inline constexpr unsigned int IDC_LINE1 = 1017;
inline constexpr unsigned int IDC_LINE2 = 1018;
inline constexpr unsigned int IDC_LINE3 = 1019;
inline constexpr unsigned int IDC_SEARCH_PROGRESS = 1020;
inline constexpr unsigned int IDC_CANCEL_SEARCH = 1021;

// The OK button of the About box (the system's IDOK).
inline constexpr unsigned int IDC_ABOUT_OK = 1;

// Commands.
inline constexpr unsigned int ID_FILE_FIND = 32771;
inline constexpr unsigned int ID_FILE_SAVE_LIST = 32772;
inline constexpr unsigned int ID_FILE_NEW = 57600;
inline constexpr unsigned int ID_FILE_OPEN = 57601;
inline constexpr unsigned int ID_APP_ABOUT = 57664;
inline constexpr unsigned int ID_APP_EXIT = 57665;

// Strings.
inline constexpr unsigned int IDS_NOT_FOUND_G20A = 131;
inline constexpr unsigned int IDS_CLIPBOARD_NOT_OPENED = 132;
inline constexpr unsigned int IDS_NOT_FOUND_57L = 133;
inline constexpr unsigned int IDS_NOT_FOUND_57L_SUB = 134;
inline constexpr unsigned int IDS_SEARCHING_G20A_57L = 135;
inline constexpr unsigned int IDS_NOT_FOUND_G20A_57L = 136;
inline constexpr unsigned int IDS_MISSING_G20A_57L = 137;
inline constexpr unsigned int IDS_SEARCHING_G20A = 138;
inline constexpr unsigned int IDS_SEARCHING_57L = 139;
inline constexpr unsigned int IDS_SEARCHING_G20B = 140;
inline constexpr unsigned int IDS_WAIT_A_MOMENT = 141;
inline constexpr unsigned int IDS_NOT_FOUND_G20B = 142;
inline constexpr unsigned int IDS_PUSH_TO_RETURN = 143;
inline constexpr unsigned int IDS_CLIPBOARD_NOT_CLEARED = 144;
inline constexpr unsigned int IDS_RETURN = 145;
inline constexpr unsigned int IDS_MISSING_G20B = 146;
inline constexpr unsigned int IDS_SOCKETS_FAILED = 147;
inline constexpr unsigned int IDS_SEARCHING_57L_SUB = 148;
inline constexpr unsigned int IDS_MISSING_G20A = 149;
inline constexpr unsigned int IDS_MISSING_57L = 150;
inline constexpr unsigned int IDS_MISSING_57L_SUB = 151;
inline constexpr unsigned int IDS_ERROR = 152;
inline constexpr unsigned int IDS_MODEL_G20A = 154;
inline constexpr unsigned int IDS_MODEL_57L = 155;
inline constexpr unsigned int IDS_URL_COPIED = 156;
inline constexpr unsigned int IDS_COPIED = 157;
inline constexpr unsigned int IDS_ROWS_COPIED = 160;
inline constexpr unsigned int IDS_SAVE_FAILED = 161;
inline constexpr unsigned int IDS_APP_TITLE = 57344;

// The text of a string resource, byte for byte; empty for a number the table
// does not hold, as loading a missing resource yields nothing.
std::string LoadString(unsigned int id);

// The document-template string: seven fields separated by '\n'.
std::string DocTemplateString();

// One field of the document-template string (0 = window title); empty when absent.
std::string DocTemplateField(int index);

// Everything before the first '\n' of a command's prompt string: the part shown
// as the command's help text.
std::string CommandHelpText(unsigned int commandId);

}  // namespace res
