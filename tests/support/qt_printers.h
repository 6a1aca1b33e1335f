#pragma once
// GoogleTest printers for Qt values, so that a failed comparison shows the text.

#include <QByteArray>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toUtf8().toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toPercentEncoding(" !#$&'()*+,/:;=?@[]~<>{}|^`").toStdString() << '"';
}
QT_END_NAMESPACE
