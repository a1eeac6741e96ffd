// Picture downloads against a host that accepts and never answers, in the program as the executable
// puts it together: a screen of product photos hanging for their minute each holds up neither the sale
// at the counter nor the synchronisation button.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/programa_e2e.h"
#include "core/imagens.h"

namespace {

// A loopback host that takes every connection and says nothing on it until stopped; stopping closes
// them all, so the downloads still waiting end at once.
class HostMudo {
 public:
  HostMudo() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 512);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
    fio_ = std::thread([this] {
      while (!parar_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        std::lock_guard<std::mutex> l(m_);
        clientes_.push_back(c);
      }
    });
  }
  ~HostMudo() { Parar(); }
  void Parar() {
    if (parar_.exchange(true)) return;
    fio_.join();
    ::close(fd_);
    std::lock_guard<std::mutex> l(m_);
    for (int c : clientes_) ::close(c);
  }
  int Conexoes() {
    std::lock_guard<std::mutex> l(m_);
    return static_cast<int>(clientes_.size());
  }
  std::string Url(int i) const {
    return "http://127.0.0.1:" + std::to_string(porta_) + "/fotos/" + std::to_string(i) + ".png";
  }

 private:
  int fd_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::thread fio_;
  std::mutex m_;
  std::vector<int> clientes_;
};

TEST_F(PrimeiroUso, PictureDownloadsHangingOnASilentHostHoldUpNeitherTheSaleNorTheSynchronisation) {
  auto* pdv = NoBalcao();
  ASSERT_NE(pdv, nullptr) << Rota();
  ASSERT_TRUE(kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime()));

  // A catalogue whose photos live on a host that never answers: more pictures than the program has
  // workers, each asked for as the tiles ask for theirs.
  HostMudo host;
  for (int i = 0; i < 80; ++i)
    kv::core::CarregarImagem(kv::core::TTipoImagem::Produto, host.Url(i), [](const std::string&) { return true; });
  // Every download that found a worker is hanging on the host before the operator goes on.
  WaitFor([&] { return host.Conexoes() >= 64; }, 3000);
  ASSERT_GT(host.Conexoes(), 0);

  // A sale paid in cash and finished, back at the counter for the next one.
  QElapsedTimer relogio;
  relogio.start();
  QTest::keyClicks(pdv->CampoBusca(), "7891000000083");
  QTest::keyClick(pdv->CampoBusca(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return pdv->Cards().size() == 1; }, 10000));
  QTest::mouseClick(pdv->BotaoPagamento(), Qt::LeftButton);
  auto* pagamento = Aberta<kv::sale::TFrmVendaPagamento>("ROUTE/VENDAPAGAMENTO");
  ASSERT_NE(pagamento, nullptr) << Rota();
  QTest::mouseClick(pagamento->CardForma(1), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return pagamento->BotaoFinalizar()->isVisible(); }, 10000)) << Aviso();
  QTest::mouseClick(pagamento->BotaoFinalizar(), Qt::LeftButton);
  auto* vendida = Aberta<kv::sale::TFrmVendaFinalizada>("ROUTE/VENDAFINALIZADA", 15000);
  ASSERT_NE(vendida, nullptr) << Rota() << " / " << Aviso();
  const std::string venda = kv::sale::VendaDoPrograma().VendaIdpk.toStdString();
  QTest::mouseClick(vendida->BotaoProximaVenda(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Rota() == "ROUTE/VENDAPDV" && !janela->Aguardando()->isVisible(); }, 15000))
      << Rota() << " / " << Mensagem().toStdString();
  EXPECT_LT(relogio.elapsed(), 20000);
  EXPECT_EQ(Contar("select count(*) as n from venda where ven_status = 'Finalizada' and ven_idpk = " + venda), 1);

  // The synchronisation button runs its whole round while the photos still hang.
  const auto marca = [] {
    kv::db::Query q(kv::core::DM().conexaoLeitura);
    q.Open("select max(data_ultima_sincronizacao) as m from config");
    return q.FieldByName("m").AsString();
  };
  ASSERT_TRUE(WaitFor([&] {
    return !janela->Aguardando()->isVisible() && !kv::shell::ShellServices().SincronizacaoEmAndamento();
  }, 20000));
  const std::string antes = marca();
  relogio.restart();
  janela->btnSincronizarClick();
  EXPECT_TRUE(WaitFor([&] {
    return marca() != antes && !janela->Aguardando()->isVisible() && !kv::shell::ShellServices().SincronizacaoEmAndamento();
  }, 20000)) << Mensagem().toStdString();
  EXPECT_LT(relogio.elapsed(), 20000);

  // The photos' downloads end once their host goes, before the program closes.
  host.Parar();
  EXPECT_TRUE(WaitFor([] { return kv::core::TMyThread::EmAndamento() == 0; }, 30000));
}

}  // namespace
