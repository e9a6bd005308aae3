#pragma once
// XML data packets: the file format of every dataset file.
//
//   <?xml version="1.0" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//    <METADATA>
//     <FIELDS>
//      <FIELD attrname="ID" fieldtype="string" WIDTH="5"/>
//      ...
//     </FIELDS>
//     <PARAMS/>
//    </METADATA>
//    <ROWDATA>
//     <ROW ID="00010" NOME="..." .../>
//    </ROWDATA>
//   </DATAPACKET>
//
// Field types: string (WIDTH = characters), i4, i8, r8, r8 with
// SUBTYPE="Money" (exact four-decimal text such as "-1234.5678"),
// bin.hex with SUBTYPE="Text" for long texts, date (yyyyMMdd) and dateTime
// (yyyyMMddTHH:mm:sszzz). A field without value has no attribute in its
// ROW; an empty text is an attribute with an empty value. Line breaks and
// tabs inside values are written as character references so they survive
// attribute-value normalisation. Rows are written in storage order, one per
// line, so the same table always gives the same bytes.
#include "dataset.h"

#include <QByteArray>
#include <vector>

namespace datapacket {

using Rows = std::vector<std::vector<Value>>;

// Throws DataSetError when a field name or a text cannot be represented in
// XML (control characters other than tab and line breaks).
QByteArray write(const std::vector<FieldDef>& defs, const Rows& rows);

// Reads a whole packet; throws DataSetError whose message names `source`
// ("arquivo X", or the text given) and says what is wrong.
void read(const QByteArray& xml, const QString& source, std::vector<FieldDef>& defs, Rows& rows);

} // namespace datapacket
