// A CUPS raw queue delivers the driver's bytes unchanged: a private cupsd (started here when it is
// installed) holds one raw queue whose backend forwards each job to a socket on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "cups_privado.h"
#include "printing_test_util.h"
#include "support/test_env.h"

using namespace kv::printing;
using namespace kv::printing::test;
namespace fs = std::filesystem;



TEST(CupsRawQueue, DeliversTheExactBytes) {
  if (!fs::exists("/usr/sbin/cupsd")) GTEST_SKIP() << "cupsd não instalado";
  if (geteuid() != 0) GTEST_SKIP() << "o cupsd privado precisa de root";
  Receptor receptor;
  CupsPrivado cups(receptor.Porta());
  ASSERT_TRUE(cups.Pronto()) << cups.Log();

  TKrvPosPrinter p;
  ConfigurarBalcao(p, TKrvPosPrinterModelo::ppEscPosEpson);
  p.SetPorta("RAW:balcao");
  p.ControlePorta = true;
  std::string texto = "<ce>Cupom</ce>\n<n>Total</n> R$ 1.234,56 ção\n</corte_total>";
  p.Imprimir(texto);
  ByteString esperado = ImprimirTexto(TKrvPosPrinterModelo::ppEscPosEpson, texto);
  for (int i = 0; i < 300 && receptor.Trabalhos().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto t = receptor.Trabalhos();
  ASSERT_EQ(t.size(), 1u) << cups.Log();
  EXPECT_EQ(ToHex(t[0]), ToHex(esperado));
}
