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
#include <functional>
#include <memory>
#include <vector>

namespace datapacket {

using Rows = std::vector<std::vector<Value>>;

// Throws DataSetError when a field name or a text cannot be represented in
// XML (control characters other than tab and line breaks).
QByteArray write(const std::vector<FieldDef>& defs, const Rows& rows);

// Reads a whole packet; throws DataSetError whose message names `source`
// ("arquivo X", or the text given) and says what is wrong.
void read(const QByteArray& xml, const QString& source, std::vector<FieldDef>& defs, Rows& rows);
// The same, handing each row to `eachRow` as it is read (the definitions
// already filled) instead of keeping it.
void read(const QByteArray& xml, const QString& source, std::vector<FieldDef>& defs,
          const std::function<void(std::vector<Value>&&)>& eachRow);

// A packet written row by row, the same bytes as write(): the header when
// made, then each row, then the end with finish(). When `sink` is given it
// receives the bytes as they are made (in pieces of about a megabyte) and
// take() is empty; otherwise take() returns the whole packet.
class Writer {
public:
    Writer(const std::vector<FieldDef>& defs, std::function<void(const char*, qsizetype)> sink, size_t reserve = 1 << 16);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void row(const std::vector<Value>& row);
    // The bytes row() would add for `row`, without adding them (`rowNo`
    // names the row in an error), and the adding of such bytes later: rows
    // made in one order and written in another.
    QByteArray encode(const std::vector<Value>& row, int rowNo) const;
    void encoded(const char* bytes, qsizetype n);
    void finish();
    QByteArray take();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace datapacket
