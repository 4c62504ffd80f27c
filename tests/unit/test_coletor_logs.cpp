// The collector's log writer: whole lines in order, and a disk that fails
// said once when it starts and once when it works again, nothing lost.

#include "ColetorTestSupport.h"

#include "coletor/Escritor_Logs.h"
#include "records/LogLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace coletortest;
using tq::coletor::Escritor_Logs;

namespace {

// Streams the file's whole buffer into a string. A file that cannot be opened gives an empty
// string, so a missing log shows up as a failed comparison, not as an exception.
std::string Conteudo(const fs::path& p) {
    std::ifstream f(p);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

// The two files have their calls interleaved, so the order has to hold for each folder even though
// their lines arrive alternately.
TEST(ColetorLogs, LinesInOrderPerFile) {
    Pasta pasta;
    Mensagens msgs;
    std::string a, b;
    {
        Escritor_Logs e;
        for (int i = 0; i < 500; ++i) {
            const std::string l = tq::records::Formata_Linha_Log(1, 29, i, 1700000000.0 + i);
            e.Acrescenta(pasta.caminho / "l1" / "Log", "LogAddress_1.TQ4", l);
            a += l;
            const std::string m = tq::records::Formata_Linha_Log(1, 100, 1000 + i, 1700000000.5 + i);
            e.Acrescenta(pasta.caminho / "l2" / "Log", "LogAddress_1.TQ9", m);
            b += m;
        }
        // The files are read only after the queue has drained and the block has ended the writer's
        // life.
        ASSERT_TRUE(e.Esvazia(10));
    }
    EXPECT_EQ(Conteudo(pasta.caminho / "l1" / "Log" / "LogAddress_1.TQ4"), a);
    EXPECT_EQ(Conteudo(pasta.caminho / "l2" / "Log" / "LogAddress_1.TQ9"), b);
    EXPECT_EQ(msgs.Todas(), "");
}

// The log folder's place taken by a file: the writing fails until it goes.
TEST(ColetorLogs, FailingDiskSaidOnceEachWayNothingLost) {
    Pasta pasta;
    Mensagens msgs;
    const fs::path log = pasta.caminho / "linha" / "Log";
    // Only the parent is made as a folder. With a plain file called Log inside it, neither the
    // folder nor a log below it can be created.
    fs::create_directories(log.parent_path());
    std::ofstream(log) << "in the way";
    std::string esperado;
    Escritor_Logs e;
    for (int i = 0; i < 3; ++i) {
        const std::string l = tq::records::Formata_Linha_Log(5, 29, i, 1700000000.0 + i);
        e.Acrescenta(log, "LogAddress_5.TQ4", l);
        esperado += l;
    }
    ASSERT_TRUE(Espera([&] { return e.Falhando(); }));
    for (int i = 3; i < 6; ++i) {
        const std::string l = tq::records::Formata_Linha_Log(5, 29, i, 1700000000.0 + i);
        e.Acrescenta(log, "LogAddress_5.TQ4", l);
        esperado += l;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // two retries
    // A message repeated at each retry would make this count greater than 1.
    EXPECT_EQ(msgs.Conta("writing fails"), 1) << msgs.Todas();
    fs::remove(log);
    ASSERT_TRUE(Espera([&] { return !e.Falhando(); }, 5));
    ASSERT_TRUE(e.Esvazia(5));
    EXPECT_EQ(msgs.Conta("writing works again"), 1) << msgs.Todas();
    EXPECT_EQ(Conteudo(log / "LogAddress_5.TQ4"), esperado);
}

// SIGHUP after logrotate moved the file away: the next lines make a new file.
TEST(ColetorLogs, RotatedFileMadeAgain) {
    Pasta pasta;
    Mensagens msgs;
    Escritor_Logs e;
    const fs::path log = pasta.caminho / "Log";
    e.Acrescenta(log, "LogAddress_1.TQ3", "A1  ,R29  ,V1    ,T1.0               \n");
    ASSERT_TRUE(e.Esvazia(5));
    // The drain above comes first because the rename throws if the file does not exist yet.
    fs::rename(log / "LogAddress_1.TQ3", log / "LogAddress_1.TQ3.1");
    e.Reabre();
    e.Acrescenta(log, "LogAddress_1.TQ3", "A1  ,R29  ,V2    ,T2.0               \n");
    ASSERT_TRUE(e.Esvazia(5));
    // Each line is in exactly one file: V1 stayed in the renamed one, V2 went to the new one.
    EXPECT_EQ(Conteudo(log / "LogAddress_1.TQ3"), "A1  ,R29  ,V2    ,T2.0               \n");
    EXPECT_EQ(Conteudo(log / "LogAddress_1.TQ3.1"), "A1  ,R29  ,V1    ,T1.0               \n");
    EXPECT_EQ(msgs.Conta("reopened"), 1);
}
