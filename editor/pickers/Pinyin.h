#pragma once

#include <QChar>
#include <QString>

// First letters of pinyin by the GB2312 code of a character.
//
// A two-byte GB2312 character maps to the upper-case first letter of its
// pinyin by its code (first byte * 256 + second byte) within the level-1
// block, which is ordered by pronunciation. Codes outside those ranges give a
// blank. There are no ranges for I, U and V.

// The letter for one GB2312 code, or a blank.
QChar pinyinInitialOfCode(int code);

// The letter for one character (its GB2312 bytes), or a blank for characters
// that are not two-byte level-1 characters.
QChar PinyinInitial(QChar c);

// The pinyin code of a text: its GB2312 bytes taken two at a time from the
// start, each pair mapped by its code; a text of n bytes gives n div 2
// letters, a last odd byte is dropped. A Latin letter (one byte) therefore
// shifts the pairing of everything after it.
QString pinyinCode(const QString& text);
