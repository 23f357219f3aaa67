#pragma once

#include <QByteArray>

// Appends integers in the little-endian order of the BMP and ICO headers.
inline void putU8(QByteArray &out, quint8 v)
{
    out.append(char(v));
}

inline void putU16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void putU32(QByteArray &out, quint32 v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}
