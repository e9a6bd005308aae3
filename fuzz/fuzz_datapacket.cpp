// libFuzzer target for the data-packet reader: any bytes may be refused
// with DataSetError, nothing may crash, and whatever is accepted must write
// back to a packet that reads again to the same table and that a general
// XML reader accepts.
#include "dataset.h"

#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ClientDataSet ds;
    try {
        ds.fromXml(in, QStringLiteral("fuzz.xml"));
    } catch (const DataSetError&) {
        if (ds.active()) std::abort(); // a refused packet leaves the dataset closed
        return 0;
    }

    const QByteArray out = ds.toXml();
    ClientDataSet again;
    again.fromXml(out); // throws (and so aborts the run) if our own output is refused
    if (again.toXml() != out) std::abort();

    QXmlStreamReader xml(out);
    int rows = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"ROW") ++rows;
    if (xml.hasError() || rows != ds.recordCount()) std::abort();

    // Index, filter and navigation over whatever was read.
    try {
        ds.setIndexFieldNames(ds.fieldDefs().front().name);
        ds.setFilter(ds.fieldDefs().front().name + QStringLiteral("<>'x*'"));
        ds.setFiltered(true);
        for (ds.first(); !ds.eof(); ds.next()) (void)ds.field(0).asString();
    } catch (const DataSetError&) {
    }
    return 0;
}
