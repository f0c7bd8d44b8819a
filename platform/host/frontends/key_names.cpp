// The name -> keystroke table of a US keyboard, shared by the script player
// and the window.
#include "key_names.h"

#include <string.h>

namespace host {

namespace {

// Scan codes of the printable characters 32..126, in ASCII order; shifted
// characters share the scan code of their key.
const uint8_t CHAR_SCAN[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

struct NamedKey {
    const char* name;
    Keystroke key;
};

const NamedKey NAMED_KEYS[] = {
    {"Space", {' ', 0x39}},   {"Enter", {13, 0x1C}}, {"Esc", {27, 0x01}},
    {"Backspace", {8, 0x0E}}, {"Tab", {9, 0x0F}},    {"Ctrl+Backspace", {127, 0x0E}},
    {"Up", {0, 0x48}},        {"Down", {0, 0x50}},   {"Left", {0, 0x4B}},
    {"Right", {0, 0x4D}},     {"PgUp", {0, 0x49}},   {"PgDn", {0, 0x51}},
    {"Home", {0, 0x47}},      {"End", {0, 0x4F}},    {"Ins", {0, 0x52}},
    {"Del", {0, 0x53}},       {"F1", {0, 0x3B}},     {"F2", {0, 0x3C}},
    {"F3", {0, 0x3D}},        {"F4", {0, 0x3E}},     {"F5", {0, 0x3F}},
    {"F6", {0, 0x40}},        {"F7", {0, 0x41}},     {"F8", {0, 0x42}},
    {"F9", {0, 0x43}},        {"F10", {0, 0x44}},    {"F11", {0, 0x85}},
    {"F12", {0, 0x86}},
};

}  // namespace

bool key_for_char(char c, Keystroke* out) {
    unsigned char u = (unsigned char)c;
    if (u < 32 || u > 126) return false;
    *out = {u, CHAR_SCAN[u - 32]};
    return true;
}

bool key_by_name(const std::string& name, Keystroke* out) {
    if (name.size() == 1) return key_for_char(name[0], out);
    for (const NamedKey& k : NAMED_KEYS) {
        if (strcmp(k.name, name.c_str()) == 0) {
            *out = k.key;
            return true;
        }
    }
    return false;
}

const char* key_names_list() {
    return "a single character, Space, Enter, Esc, Backspace, Ctrl+Backspace, Tab, Up, Down, "
           "Left, Right, PgUp, PgDn, Home, End, Ins, Del, F1..F12";
}

}  // namespace host
