/*
 * Checks that the ZIP container comes out as readers expect, with and without ZIP64 records, and
 * through files, offsets and pipes. The helpers at the top build deflate data of known size and
 * read header fields back by their byte offsets, so a row can place one value right at a bound.
 * ZipWriter takes a limit that lowers this bound, which lets small files show what huge ones would
 * need. A container is read back only after finish, by zipMembers and, where it is installed, by
 * the unzip program.
 */
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <QProcess>
#include <QtEndian>
#include <QtTest>
#include <thread>

#include "SqliteFixture.h"
#include "TestPaths.h"
#include "WorkbookReadBack.h"
#include "core/Error.h"
#include "xlsx/bytes/ByteBuffer.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/zip/Deflater.h"
#include "xlsx/zip/ZipWriter.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Gives exactly size bytes of XML-like text, the same on each call. The numbers in it run from 0
// to 4095, being the top 12 bits of a generator whose 32-bit state wraps around.
QByteArray varied(int size) {
    QByteArray bytes;
    quint32 state = 12345;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        bytes += "<c r=\"" + QByteArray::number(state >> 20) + "\"/>";
    }
    return bytes.left(size);
}

constexpr quint32 kEscape = 0xFFFFFFFFu;  // "in the ZIP64 field"

// One entry as it goes in and as it must come out: readers have to get content back from deflated,
// whichever kind of deflate blocks that is made of.
struct Member {
    std::string name;
    QByteArray content;
    QByteArray deflated;  // raw deflate of content
};

Member deflatedMember(std::string name, const QByteArray& content) {
    Deflater deflater(6);
    ByteBuffer out;
    deflater.compress(content.toStdString(), true, out);
    return {std::move(name), content, QByteArray(out.data(), qsizetype(out.size()))};
}

// Stored in one deflate block: exactly five bytes longer than the content.
Member storedMember(std::string name, const QByteArray& content) {
    // The block's length field has 16 bits, so content may be at most 65535 bytes; storedMembers
    // cuts longer ones.
    const auto length = quint16(content.size());
    QByteArray block(1, char(1));  // the last block, not compressed
    // Length and then its complement, low byte first: for 4091 (0x0FFB) the four bytes are FB 0F
    // 04 F0.
    block += char(length & 0xFF);
    block += char(length >> 8);
    block += char(~length & 0xFF);
    block += char((~length >> 8) & 0xFF);
    return {std::move(name), content, block + content};
}

// Stored in as many deflate blocks as it takes, for contents of any size.
Member storedMembers(std::string name, const QByteArray& content) {
    QByteArray blocks;
    constexpr qsizetype kMost = 0xFFFF;
    // Content must not be empty: no turn would then add a block, and a deflate stream needs at
    // least one.
    for (qsizetype at = 0; at < content.size(); at += kMost) {
        const QByteArray part = content.mid(at, kMost);
        blocks += storedMember({}, part).deflated;
        if (at + kMost < content.size()) {
            // storedMember marks each block as the last, and a reader would stop there, so the
            // flag is cleared on all but the final one. The header byte lies the part and five
            // bytes back from the end. Of 70000 bytes, the first block holds 65535 and gets 0, the
            // second holds 4465 and keeps 1.
            blocks[blocks.size() - part.size() - 5] = char(0);  // not the last block
        }
    }
    return {std::move(name), content, blocks};
}

quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Where the ZIP64 records stand in a container of our writer: which 32-bit fields of a member
// say "in the ZIP64 field", and whether the end of the directory has its ZIP64 records.
struct Zip64Marks {
    bool localSizes = false;
    bool centralSizes = false;
    bool centralOffset = false;
    bool end = false;
};

// Walks the local records from the start of the file, then the central directory, and notes the
// marks of the member called name. A name that is not found leaves its marks false.
Zip64Marks zip64MarksOf(const QByteArray& zip, const std::string& name) {
    Zip64Marks marks;
    // The end record is 22 bytes long when it carries no comment, so it can be found from the end
    // of the file.
    const qsizetype endRecord = zip.size() - 22;
    // This is the field for the directory's offset. The rows expect the mark here even when the
    // entry count or the directory's size is what calls for the records.
    marks.end = u32(zip, endRecord + 16) == kEscape;
    const QByteArray key = QByteArray::fromStdString(name);
    for (qsizetype at = 0; at + 30 <= zip.size();) {
        if (u32(zip, at) != 0x04034b50) {
            break;
        }
        const quint16 nameLength = u16(zip, at + 26);
        const quint16 extraLength = u16(zip, at + 28);
        const quint32 size = u32(zip, at + 18);
        quint64 compressed = size;
        if (size == kEscape) {
            // The extra field opens with two bytes of id and two of length, then the original size
            // in eight bytes, so the compressed size starts at 12. The walk needs it to reach the
            // next record.
            compressed = qFromLittleEndian<quint64>(zip.constData() + at + 30 + nameLength + 12);
        }
        if (zip.mid(at + 30, nameLength) == key) {
            marks.localSizes = size == kEscape && u32(zip, at + 22) == kEscape;
        }
        at += 30 + nameLength + extraLength + qsizetype(compressed);
    }
    // Takes the first directory signature in the file as the start, so no member's data may
    // contain those four bytes.
    for (qsizetype at = zip.indexOf(QByteArray("PK\x01\x02", 4)); at >= 0 && at < endRecord;) {
        const quint16 nameLength = u16(zip, at + 28);
        if (zip.mid(at + 46, nameLength) == key) {
            marks.centralSizes = u32(zip, at + 20) == kEscape && u32(zip, at + 24) == kEscape;
            marks.centralOffset = u32(zip, at + 42) == kEscape;
        }
        at += 46 + nameLength + u16(zip, at + 30) + u16(zip, at + 32);
        if (u32(zip, at) != 0x02014b50) {
            break;
        }
    }
    return marks;
}

}  // namespace

// The container: readers take what it writes, with and without ZIP64 records.
class TestZipWriter : public QObject {
    Q_OBJECT

private slots:
    void readersTakeTheContainer_data() {
        // A value that reaches the limit goes to a ZIP64 field, so with a limit of 300 a member of
        // 20000 bytes does what would otherwise take 4 GiB.
        QTest::addColumn<qulonglong>("limit");
        QTest::addColumn<bool>("zip64End");
        QTest::addRow("no ZIP64 needed") << qulonglong(0xFFFFFFFFu) << false;
        // Later members lie past the limit, and the large one's sizes pass it.
        QTest::addRow("offsets and one member's sizes") << qulonglong(300) << true;
        QTest::addRow("every value") << qulonglong(0) << true;
    }

    void readersTakeTheContainer() {
        QFETCH(qulonglong, limit);
        QFETCH(bool, zip64End);
        const QString path = m_dir.filePath(QStringLiteral("test.zip"));
        const QMap<QString, QByteArray> members{{"[Content_Types].xml", "<Types/>"},
                                                {"xl/big.xml", varied(20000)},
                                                {"xl/empty.xml", ""},
                                                {"z.xml", "<last/>"}};
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            ZipWriter zip(file.handle(), path, nullptr, limit);
            for (auto it = members.begin(); it != members.end(); ++it) {
                zip.addDeflated(it.key().toStdString(), it.value().toStdString());
            }
            zip.finish();
        }
        QCOMPARE(zipMembers(path), members);
        QCOMPARE(fileBytes(path).contains(QByteArray("PK\x06\x06", 4)), zip64End);
        verifyUnzipTakes(path);
    }

    // Each value that decides on ZIP64 records, exactly at its bound and one below: a value of
    // 0xFFFFFFFF (0xFFFF entries) cannot stand in its 32-bit (16-bit) field, as it means "see the
    // ZIP64 record". The member under test is "m.xml".
    void eachZip64DecisionAtItsBound_data() {
        QTest::addColumn<QString>("layout");
        // What value counts depends on the layout: bytes of content, length of the last name or
        // number of entries.
        QTest::addColumn<int>("value");
        QTest::addColumn<qulonglong>("limit");
        QTest::addColumn<bool>("localSizes");
        QTest::addColumn<bool>("centralSizes");
        QTest::addColumn<bool>("centralOffset");
        QTest::addColumn<bool>("end");
        const qulonglong limit = 4096;
        // Its content of `value` zero bytes deflates to a few bytes.
        QTest::addRow("size at the bound")
            << "zeros" << 4096 << limit << true << true << false << false;
        QTest::addRow("size below it")
            << "zeros" << 4095 << limit << false << false << false << false;
        // Stored: compressed, it is 4096 (4095) bytes. The directory lies past the bound.
        QTest::addRow("compressed size at the bound")
            << "stored" << 4091 << limit << true << true << false << true;
        QTest::addRow("compressed size below it")
            << "stored" << 4090 << limit << false << false << false << true;
        // After a member whose local record is 4096 (4095) bytes long.
        QTest::addRow("offset at the bound")
            << "after" << 4056 << limit << false << false << true << true;
        QTest::addRow("offset below it")
            << "after" << 4055 << limit << false << false << false << true;
        // The one member's local record is 4096 (4095) bytes long: the directory starts there.
        QTest::addRow("directory offset at the bound")
            << "stored" << 4056 << limit << false << false << false << true;
        QTest::addRow("directory offset below it")
            << "stored" << 4055 << limit << false << false << false << false;
        // 32 entries of 46 + 82 bytes (the last one of 46 + 81) in the directory.
        QTest::addRow("directory size at the bound")
            << "long names" << 82 << limit << false << false << false << true;
        QTest::addRow("directory size below it")
            << "long names" << 81 << limit << false << false << false << false;
        QTest::addRow("entry count at the bound")
            << "entries" << 0xFFFF << qulonglong(0xFFFFFFFFu) << false << false << false << true;
        QTest::addRow("entry count below it")
            << "entries" << 0xFFFE << qulonglong(0xFFFFFFFFu) << false << false << false << false;
    }

    void eachZip64DecisionAtItsBound() {
        QFETCH(QString, layout);
        QFETCH(int, value);
        QFETCH(qulonglong, limit);
        QFETCH(bool, localSizes);
        QFETCH(bool, centralSizes);
        QFETCH(bool, centralOffset);
        QFETCH(bool, end);
        std::vector<Member> members;
        if (layout == QLatin1String("zeros")) {
            members.push_back(deflatedMember("m.xml", QByteArray(value, '\0')));
        } else if (layout == QLatin1String("stored")) {
            // The block is five bytes longer than value, so 4091 gives 4096 compressed bytes. The
            // whole local record adds 30 bytes of header and 5 of name, so 4056 gives 30 + 5 +
            // 4056 + 5 = 4096.
            members.push_back(storedMember("m.xml", varied(value)));
        } else if (layout == QLatin1String("after")) {
            // The same sum for a.xml puts m.xml at offset 4096, while neither size of a.xml
            // reaches the bound: 4056 and 4061.
            members.push_back(storedMember("a.xml", varied(value)));
            members.push_back(deflatedMember("m.xml", "<m/>"));
        } else if (layout == QLatin1String("long names")) {
            for (int i = 0; i < 31; ++i) {
                // Names of 78 digits and .xml are 82 long, so these entries take 31 * (46 + 82) =
                // 3968 bytes of the directory. The last one adds 128 or 127, which makes 4096 or
                // 4095.
                members.push_back(deflatedMember(
                    QStringLiteral("%1.xml").arg(i, 78, 10, QLatin1Char('0')).toStdString(), {}));
            }
            members.push_back(
                deflatedMember(std::string(std::size_t(value) - 4, 'm') + ".xml", {}));
        } else {
            const Member empty = deflatedMember({}, {});
            // Counts from 1 to leave room for m.xml, so the members come to exactly value.
            for (int i = 1; i < value; ++i) {
                members.push_back(
                    {QStringLiteral("%1.xml").arg(i).toStdString(), {}, empty.deflated});
            }
            members.push_back({"m.xml", {}, empty.deflated});
        }
        const std::string tested =
            layout == QLatin1String("long names") ? members.back().name : std::string("m.xml");

        const QString path = m_dir.filePath(QStringLiteral("bound.zip"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ZipWriter zip(file.handle(), path, nullptr, limit);
            for (const Member& member : members) {
                const auto crc =
                    quint32(crc32_z(0, reinterpret_cast<const Bytef*>(member.content.constData()),
                                    std::size_t(member.content.size())));
                // This overload takes data compressed beforehand, so the checksum and size of the
                // original content must come with it.
                zip.addDeflated(member.name,
                                {ZipWriter::Piece{member.deflated.constData(), 0,
                                                  std::uint64_t(member.deflated.size())}},
                                crc, std::uint64_t(member.content.size()));
            }
            zip.finish();
        }
        const QByteArray zip = fileBytes(path);
        const Zip64Marks marks = zip64MarksOf(zip, tested);
        QCOMPARE(marks.localSizes, localSizes);
        QCOMPARE(marks.centralSizes, centralSizes);
        QCOMPARE(marks.centralOffset, centralOffset);
        QCOMPARE(marks.end, end);
        // The escaped offset and the ZIP64 end record, found by its signature, must come together,
        // as the first sends a reader to the second.
        QCOMPARE(zip.contains(QByteArray("PK\x06\x06", 4)), end);

        QMap<QString, QByteArray> expected;
        for (const Member& member : members) {
            expected.insert(QString::fromStdString(member.name), member.content);
        }
        QCOMPARE(zipMembers(path), expected);
        verifyUnzipTakes(path);
    }

    // A member whose pieces lie in the scratch file comes out whole through every kind of
    // descriptor: a new file, one written from an offset or appended to, and a pipe, which has
    // no place to start writeback at. One piece spans several stretches of writeback.
    void scratchPiecesReachEveryDescriptor_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("new file") << "file";
        QTest::addRow("file at an offset") << "offset";
        QTest::addRow("file opened for appending") << "append";
        QTest::addRow("pipe") << "pipe";
    }

    void scratchPiecesReachEveryDescriptor() {
        QFETCH(QString, kind);
        const QByteArray content = varied(9 << 20) + varied(70000);
        const Member member = storedMembers("sheet.xml", content);
        ScratchFile scratch;
        scratch.open();
        const QByteArray gap(4096, 'g');  // pieces do not start at the file's start
        scratch.write(gap.constData(), std::size_t(gap.size()), scratch.reserve(gap.size()));
        // reserve hands out the offset and write fills the place; the pieces below name the same
        // offsets.
        const std::uint64_t at = scratch.reserve(std::uint64_t(member.deflated.size()));
        scratch.write(member.deflated.constData(), std::size_t(member.deflated.size()), at);
        // Two pieces in the file with one in memory between them.
        const std::uint64_t split = 5 << 20;
        const std::uint64_t rest = std::uint64_t(member.deflated.size()) - split - 1000;
        // A null pointer means that the piece lies in the scratch file at the given offset.
        // Neither cut falls on a block border, so the pieces make a valid stream only when joined
        // in this order.
        const std::vector<ZipWriter::Piece> pieces{{nullptr, at, split},
                                                   {member.deflated.constData() + split, 0, 1000},
                                                   {nullptr, at + split + 1000, rest}};
        const auto crc = quint32(crc32_z(0, reinterpret_cast<const Bytef*>(content.constData()),
                                         std::size_t(content.size())));

        const QString path = m_dir.filePath(QStringLiteral("pieces.zip"));
        // The new file is opened without O_TRUNC, so longer contents left by an earlier row would
        // remain behind the container.
        QFile::remove(path);
        const QByteArray before = kind == QLatin1String("file") ? QByteArray() : "older bytes";
        if (!before.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        QByteArray written;
        {
            int fds[2] = {-1, -1};
            std::thread drain;
            int fd = -1;
            if (kind == QLatin1String("pipe")) {
                QCOMPARE(::pipe(fds), 0);
                fd = fds[1];
                // The pipe has to be emptied while the writer runs: it holds far less than this
                // member, so with no reader the write would block for good.
                drain = std::thread([&] {
                    char chunk[65536];
                    ssize_t got = 0;
                    while ((got = ::read(fds[0], chunk, sizeof chunk)) > 0) {
                        written.append(chunk, got);
                    }
                });
            } else {
                const int flags = kind == QLatin1String("append")   ? O_WRONLY | O_APPEND
                                  : kind == QLatin1String("offset") ? O_WRONLY
                                                                    : O_WRONLY | O_CREAT;
                fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
                QVERIFY(fd >= 0);
                // Appending needs no seek: O_APPEND puts each write at the end, though the
                // descriptor starts at position 0.
                if (kind == QLatin1String("offset")) {
                    QCOMPARE(::lseek(fd, before.size(), SEEK_SET), off_t(before.size()));
                }
            }
            ZipWriter zip(fd, path, &scratch);
            zip.addDeflated("first.xml", "<first/>");
            zip.addDeflated(member.name, pieces, crc, std::uint64_t(content.size()));
            zip.finish();
            ::close(fd);
            // Joining comes after closing fd, since read returns 0 and ends the thread only once
            // the writing end is closed. Until the join, written belongs to the thread.
            if (drain.joinable()) {
                drain.join();
                ::close(fds[0]);
            }
        }
        if (kind != QLatin1String("pipe")) {
            const QByteArray file = fileBytes(path);
            // The older bytes must stand untouched. They are then cut off, so the container's
            // offsets have to be right when counted from its own first byte.
            QVERIFY(file.startsWith(before));
            written = file.mid(before.size());
        }
        const QString unpacked = m_dir.filePath(QStringLiteral("unpacked.zip"));
        {
            QFile file(unpacked);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(written);
        }
        const QMap<QString, QByteArray> expected{{"first.xml", "<first/>"}, {"sheet.xml", content}};
        QCOMPARE(zipMembers(unpacked), expected);
        verifyUnzipTakes(unpacked);
    }

    // A piece that the scratch file does not hold (it ends before it) is a failure, not a
    // shorter member.
    void pieceBeyondTheScratchFileIsAnError() {
        ScratchFile scratch;
        scratch.open();
        const QByteArray bytes(1000, 'b');
        const std::uint64_t at = scratch.reserve(1000);
        scratch.write(bytes.constData(), std::size_t(bytes.size()), at);
        const QString path = m_dir.filePath(QStringLiteral("short.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ZipWriter zip(file.handle(), path, &scratch);
        // The piece asks for bytes 500 to 1499 of a stretch in which only 1000 were written. The
        // checksum 0 and the size 1 are fillers.
        QVERIFY_THROWS_EXCEPTION(Error,
                                 zip.addDeflated("a.xml", {{nullptr, at + 500, 1000}}, 0, 1));
    }

    // A write that fails names the file as it was given.
    void failedWriteIsAnError() {
        // This Linux device can be opened, but each write to it fails as on a full disk.
        QFile full(QStringLiteral("/dev/full"));
        QVERIFY(full.open(QIODevice::WriteOnly));
        try {
            // The name differs from the one opened, so the message can only have it from this
            // argument.
            ZipWriter zip(full.handle(), QStringLiteral("shown.xlsx"), nullptr);
            zip.addDeflated("a.xml", "<a/>");
            zip.finish();
            QFAIL("no error");
        } catch (const Error& error) {
            QVERIFY2(error.description().startsWith(
                         QStringLiteral("Could not write the workbook file \"shown.xlsx\"")),
                     qPrintable(error.description()));
        }
    }

private:
    static void verifyUnzipTakes(const QString& path) {
        // Without the program this check is passed over, and zipMembers alone decides.
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
            return;
        }
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
        // A failed QVERIFY leaves this helper, not the slot that called it, but the test still
        // counts as failed.
        QVERIFY(unzip.waitForFinished(60000));
        QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());
    }

    // The directory lasts as long as the test object and is removed with it; the slots use
    // different file names in it.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestZipWriter)
#include "TestZipWriter.moc"
