#pragma once
// The main menu's 14 lines as the operator reads them, shared by the tests of the main screen
// and of the built program on a terminal.

namespace kt7::test {

inline constexpr const char* kExpectedMenuLines[14] = {"1. ROM_TYPE_SELECT",
                                                       "2. BLANK_CHECK",
                                                       "3. WRITE",
                                                       "4. VERIFY",
                                                       "5. READ",
                                                       "6. BLANK_CHECK -> WRITE -> VERIFY",
                                                       "7. WRITE -> VERIFY",
                                                       "8. READ -> VERIFY",
                                                       "9. REPEAT",
                                                       "A. BUS_SIZE_SELECT",
                                                       "B. ROM_No. INCREMENT",
                                                       "C. VERIFY_VOLT_SELECT",
                                                       "D. BAUD_RATE_SELECT",
                                                       "Q. QUIT"};

}  // namespace kt7::test
