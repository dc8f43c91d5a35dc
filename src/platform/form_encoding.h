#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace varnholt {

using FormPairs = QList<QPair<QString, QString>>;

// Encodes like an HTML form: pairs in the given order, "+" for a blank, and every byte of the
// UTF-8 text outside A-Z a-z 0-9 - . _ ~ as %XX with upper-case hex.
QByteArray form_encode(const FormPairs& pairs);

// `base` followed by "?" and the encoded pairs (just `base` when there are none).
QByteArray url_with_query(const QByteArray& base, const FormPairs& pairs);

} // namespace varnholt
