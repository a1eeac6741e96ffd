#include "app/sonda_memoria.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/sonda_comum.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "core/classe_parametros.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/dm.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/screens/frm_venda_finalizada.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"

namespace kv::app {

namespace {

long ResidenteKb() {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
  return -1;
}

enum class TEtapa {
  Balcao, Escanear, Card, Pagamento, Pago, Finalizada, Pergunta, Volta, Pausa, Espiar, Pedidos, PedidoCarregado
};

// F3s timed on the ":espiar" road, each after the counter was left alone as the cashier reads the
// total (the payment screen is made ahead in such a pause).
constexpr int kF3Cronometrados = 10;
constexpr long long kPausaAntesF3Ns = 1500LL * 1000000LL;

// What becomes of each sale: paid in cash and finished, cancelled (F4), saved as an order and
// loaded again from the orders list (F12, F6, "Carregar na Venda", F12), or paid after the payment
// screen was opened and left with Esc every ten scans.
enum class TModo { Finalizar, Cancelar, Pedido, Espiar };

struct TRoteiro {
  int scans = 0, vendas = 0;
  TModo modo = TModo::Finalizar;
  QStringList codigos;
  int feitos = 0, finalizadas = 0;
  size_t cardsAntes = 0;
  bool pedidoCarregado = false;  // the order saved once has been loaded; the next save ends the sale
  QString pedido;                // the order saved, looked for in the orders list
  TEtapa etapa = TEtapa::Balcao;
  long long prazo = 0;
  long long inicio = AgoraMonotonico();
  long long pausaAte = 0, f3Desde = 0;
  std::vector<double> f3;  // milliseconds from F3 to the payment screen drawn with its forms
};

const char* Nome(TEtapa e) {
  switch (e) {
    case TEtapa::Balcao: return "balcao";
    case TEtapa::Escanear: return "escanear";
    case TEtapa::Card: return "card";
    case TEtapa::Pagamento: return "pagamento";
    case TEtapa::Pago: return "pago";
    case TEtapa::Finalizada: return "finalizada";
    case TEtapa::Pergunta: return "pergunta";
    case TEtapa::Volta: return "volta";
    case TEtapa::Pausa: return "pausa";
    case TEtapa::Espiar: return "espiar";
    case TEtapa::Pedidos: return "pedidos";
    case TEtapa::PedidoCarregado: return "pedido-carregado";
  }
  return "?";
}

template <class T>
T* TelaAtiva(kv::shell::TFrmBackGround& janela, const char* rota) {
  if (!janela.Route() || janela.Route()->ActiveRoute() != rota) return nullptr;
  auto f = janela.Route()->ActiveFrame();
  auto* tela = f ? dynamic_cast<T*>(f->getReference()) : nullptr;
  return tela && tela->isVisible() ? tela : nullptr;
}

void Tocar(QWidget* w) {
  const QPointF centro(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(centro);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, centro, global, Qt::LeftButton, Qt::LeftButton,
                                                 Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, centro, global, Qt::LeftButton, Qt::NoButton,
                                                 Qt::NoModifier));
}

void Tecla(QObject* alvo, int tecla) {
  QCoreApplication::postEvent(alvo, new QKeyEvent(QEvent::KeyPress, tecla, Qt::NoModifier));
  QCoreApplication::postEvent(alvo, new QKeyEvent(QEvent::KeyRelease, tecla, Qt::NoModifier));
}

// Runs the screen's command bound to `tecla`, as the key does.
bool Atalho(const QList<QAction*>& atalhos, int tecla) {
  for (QAction* a : atalhos)
    if (a->shortcut() == QKeySequence(tecla) && a->isEnabled()) {
      a->trigger();
      return true;
    }
  return false;
}

// What the embedded engine holds for the database, read from its monitoring tables in a transaction
// of its own (they are a snapshot taken at a transaction's first look): its page cache (buffers and
// page size), the pages it has read from the file and written, and the memory of its pools, in use
// and taken from the system. Empty when it cannot be read.
std::string Motor() {
  try {
    auto& conexao = kv::core::DM().conexaoLeitura;
    kv::db::Transaction tx(conexao, {kv::db::Isolation::ReadCommitted, true});
    tx.StartTransaction();
    kv::db::Query q(conexao, &tx);
    q.SetSQL("select d.mon$page_buffers as buffers, d.mon$page_size as pagina, i.mon$page_reads as lidas, "
             "i.mon$page_writes as gravadas, m.mon$memory_used as usada, m.mon$memory_allocated as alocada "
             "from mon$database d join mon$io_stats i on i.mon$stat_id = d.mon$stat_id "
             "join mon$memory_usage m on m.mon$stat_id = d.mon$stat_id");
    q.Open();
    char linha[200];
    std::snprintf(linha, sizeof linha, " %lld %lld %lld %lld %lld %lld",
                  static_cast<long long>(q.FieldByName("buffers").AsLargeInt()),
                  static_cast<long long>(q.FieldByName("pagina").AsLargeInt()),
                  static_cast<long long>(q.FieldByName("lidas").AsLargeInt()),
                  static_cast<long long>(q.FieldByName("gravadas").AsLargeInt()),
                  static_cast<long long>(q.FieldByName("usada").AsLargeInt()),
                  static_cast<long long>(q.FieldByName("alocada").AsLargeInt()));
    q.Close();
    tx.Commit();
    return linha;
  } catch (const std::exception&) {
    return {};
  }
}

void Imprimir(const TRoteiro& r) {
  // After the heap in use: what the allocator holds from the system (its arenas, and its blocks
  // mapped on their own), then the engine's figures.
  const struct mallinfo2 m = mallinfo2();
  const std::string motor = Motor();
  std::printf("sonda-memoria %d %d %ld %zu %.1f %zu %zu%s\n", r.feitos, r.finalizadas, ResidenteKb(), m.uordblks,
              (AgoraMonotonico() - r.inicio) / 1e9, m.arena, m.hblkhd, motor.c_str());
  std::fflush(stdout);
}

// One step of the road; false once it has ended (done or failed).
bool Passo(kv::shell::TFrmBackGround& janela, TRoteiro& r) {
  const auto seguir = [&](TEtapa e) {
    r.etapa = e;
    r.prazo = AgoraMonotonico() + 60LL * 1000000000LL;
  };
  if (r.prazo && AgoraMonotonico() > r.prazo) {
    std::printf("sonda-memoria -1 %s\n", Nome(r.etapa));
    std::fflush(stdout);
    return false;
  }
  switch (r.etapa) {
    case TEtapa::Balcao: {
      auto* pdv = BalcaoLivre(janela);
      if (!pdv || !pdv->Cards().empty()) return true;
      if (kv::core::Parametros().GetValueByProperty("controlar_caixa") == "S" &&
          !kv::sale::CaixaDoPrograma().ExisteCaixaAberto() &&
          !kv::sale::CaixaDoPrograma().AbrirNovoCaixa(QDateTime::currentDateTime())) {
        std::printf("sonda-memoria -1 caixa\n");
        std::fflush(stdout);
        return false;
      }
      seguir(TEtapa::Escanear);
      return true;
    }
    case TEtapa::Escanear: {
      auto* pdv = BalcaoLivre(janela);
      if (!pdv) return true;
      r.cardsAntes = pdv->Cards().size();
      DigitarComoLeitor(pdv->CampoBusca(), r.codigos[r.feitos % r.codigos.size()]);
      seguir(TEtapa::Card);
      return true;
    }
    case TEtapa::Card: {
      auto* pdv = BalcaoLivre(janela);
      if (!pdv || pdv->Cards().size() <= r.cardsAntes) return true;
      ++r.feitos;
      const int porVenda = r.vendas > 0 ? std::max(1, r.scans / r.vendas) : 0;
      // A sale in progress holds its items' cards, so the figures are taken at the same point of a
      // sale each time (its last scan, every fifth sale): taken at any scan, they would rise and fall
      // with the sale's length rather than with what the counter keeps.
      const int cada = porVenda ? 5 * porVenda : 250;
      if (r.feitos == 100 || r.feitos % cada == 0 || r.feitos == r.scans) Imprimir(r);
      if (porVenda && r.finalizadas < r.vendas && r.feitos % porVenda == 0) {
        if (r.modo == TModo::Cancelar) {
          pdv->BotaoCancelarVenda()->click();
          seguir(TEtapa::Pergunta);
        } else if (r.modo == TModo::Pedido) {
          r.pedido = kv::sale::VendaDoPrograma().VendaIdpk;
          r.pedidoCarregado = false;
          pdv->BotaoNovaVenda()->click();
          seguir(TEtapa::Finalizada);
        } else {
          pdv->BotaoPagamento()->click();
          seguir(TEtapa::Pagamento);
        }
      } else if (r.modo == TModo::Espiar && r.feitos % 10 == 0 && r.feitos < r.scans) {
        if (r.f3.size() < kF3Cronometrados) {
          r.pausaAte = AgoraMonotonico() + kPausaAntesF3Ns;
          seguir(TEtapa::Pausa);
        } else {
          pdv->BotaoPagamento()->click();
          seguir(TEtapa::Espiar);
        }
      } else if (r.feitos >= r.scans) {
        return false;
      } else {
        seguir(TEtapa::Escanear);
      }
      return true;
    }
    case TEtapa::Pagamento: {
      auto* pagamento = TelaAtiva<kv::sale::TFrmVendaPagamento>(janela, "ROUTE/VENDAPAGAMENTO");
      if (!pagamento || !pagamento->CardForma(1) || pagamento->CampoPagar()->text().isEmpty()) return true;
      // The amount the field offers (what is left to pay), on the cash tile.
      Tocar(pagamento->CardForma(1));
      seguir(TEtapa::Pago);
      return true;
    }
    case TEtapa::Pago: {
      auto* pagamento = TelaAtiva<kv::sale::TFrmVendaPagamento>(janela, "ROUTE/VENDAPAGAMENTO");
      if (!pagamento || !pagamento->BotaoFinalizar()->isVisible() || !pagamento->BotaoFinalizar()->isEnabled())
        return true;
      pagamento->BotaoFinalizar()->click();
      seguir(TEtapa::Finalizada);
      return true;
    }
    case TEtapa::Pausa: {
      auto* pdv = BalcaoLivre(janela);
      if (!pdv || AgoraMonotonico() < r.pausaAte) return true;
      r.f3Desde = AgoraMonotonico();
      pdv->BotaoPagamento()->click();
      seguir(TEtapa::Espiar);
      return true;
    }
    case TEtapa::Espiar: {
      // The payment screen shown with its forms and the amount due, then left with Esc.
      auto* pagamento = TelaAtiva<kv::sale::TFrmVendaPagamento>(janela, "ROUTE/VENDAPAGAMENTO");
      if (!pagamento || !pagamento->CardForma(1) || pagamento->CampoPagar()->text().isEmpty()) return true;
      if (r.f3Desde) {
        // Timed once what it asked for is laid out and drawn.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        r.f3.push_back((AgoraMonotonico() - r.f3Desde) / 1e6);
        r.f3Desde = 0;
        if (r.f3.size() == kF3Cronometrados) {
          std::printf("sonda-memoria f3");
          for (double ms : r.f3) std::printf(" %.1f", ms);
          std::printf("\n");
          std::fflush(stdout);
        }
      }
      if (!Atalho(pagamento->Atalhos(), Qt::Key_Escape)) return true;
      seguir(TEtapa::Escanear);
      return true;
    }
    case TEtapa::Finalizada: {
      auto* finalizada = TelaAtiva<kv::sale::TFrmVendaFinalizada>(janela, "ROUTE/VENDAFINALIZADA");
      if (!finalizada || !finalizada->Finalizada() || finalizada->Documentos().empty()) return true;
      Tecla(finalizada, Qt::Key_Return);
      // A sale saved as an order the first time is looked for in the orders list.
      if (r.modo == TModo::Pedido && !r.pedidoCarregado) {
        seguir(TEtapa::Pedidos);
        return true;
      }
      seguir(TEtapa::Volta);
      return true;
    }
    case TEtapa::Pedidos: {
      // "Buscar pedidos (F6)" from the empty counter; the order just saved tapped in the list, then
      // "Carregar na Venda".
      if (auto* pdv = BalcaoLivre(janela)) {
        if (pdv->Cards().empty()) pdv->btnBuscarPedidoClick();
        return true;
      }
      auto* pedidos = TelaAtiva<kv::backoffice::TFrmPedidosAbertos>(janela, "ROUTE/PEDIDOS");
      if (!pedidos) return true;
      if (pedidos->Selecionado() && pedidos->Selecionado()->Dados.PedidoIdpk == r.pedido) {
        if (!pedidos->BotaoFazerVenda()->isEnabled() || pedidos->CardsProdutos().empty()) return true;
        pedidos->BotaoFazerVenda()->click();
        seguir(TEtapa::PedidoCarregado);
        return true;
      }
      for (auto* card : pedidos->CardsPedidos())
        if (card->Dados.PedidoIdpk == r.pedido && card->isVisible()) {
          Tocar(card);
          break;
        }
      return true;
    }
    case TEtapa::PedidoCarregado: {
      // A tap the list let go by (it ignores taps while it asks the server for changes) is tapped
      // again; a list made again meanwhile is looked through again.
      if (auto* pedidos = TelaAtiva<kv::backoffice::TFrmPedidosAbertos>(janela, "ROUTE/PEDIDOS")) {
        if (!pedidos->Selecionado() || pedidos->Selecionado()->Dados.PedidoIdpk != r.pedido)
          seguir(TEtapa::Pedidos);
        else if (pedidos->BotaoFazerVenda()->isEnabled())
          pedidos->BotaoFazerVenda()->click();
        return true;
      }
      // Back at the counter with the order's items: saved again ("Salvar pedido").
      auto* pdv = BalcaoLivre(janela);
      if (!pdv || pdv->Cards().empty() || kv::sale::VendaDoPrograma().VendaIdpk != r.pedido) return true;
      r.pedidoCarregado = true;
      pdv->BotaoNovaVenda()->click();
      seguir(TEtapa::Finalizada);
      return true;
    }
    case TEtapa::Pergunta: {
      // The supervisor's password when the shop asks for it, or "Deseja cancelar a venda em andamento?": Sim.
      if (auto* senha = kv::sale::SenhaSupervisorAberta(); senha && senha->isVisible()) {
        senha->edtSenha->setText(QString::fromStdString(kv::core::Parametros().GetValueByProperty("senha_supervisor")));
        senha->btnConfirmarClick();
        seguir(TEtapa::Volta);
        return true;
      }
      for (auto* pergunta : janela.findChildren<kv::shell::TFrmMensagemPergunta*>())
        if (pergunta->isVisible()) {
          pergunta->ActSim();
          seguir(TEtapa::Volta);
          return true;
        }
      return true;
    }
    case TEtapa::Volta: {
      auto* pdv = BalcaoLivre(janela);
      if (!pdv || !pdv->Cards().empty()) return true;
      ++r.finalizadas;
      if (r.finalizadas == r.vendas && r.feitos >= r.scans) {
        Imprimir(r);
        return false;
      }
      seguir(r.feitos >= r.scans ? TEtapa::Volta : TEtapa::Escanear);
      return true;
    }
  }
  return false;
}

}  // namespace

bool LigarSondaMemoria(kv::shell::TFrmBackGround& janela) {
  const QStringList partes = qEnvironmentVariable("KORVESSA_SONDA_MEMORIA").trimmed().split(QLatin1Char(':'));
  if (partes.size() != 3 && partes.size() != 4) return false;
  auto r = std::make_shared<TRoteiro>();
  const QString modo = partes.size() == 4 ? partes[3] : QString();
  if (modo == QLatin1String("cancelar")) r->modo = TModo::Cancelar;
  else if (modo == QLatin1String("pedido")) r->modo = TModo::Pedido;
  else if (modo == QLatin1String("espiar")) r->modo = TModo::Espiar;
  else if (!modo.isEmpty()) return false;
  r->scans = partes[0].toInt();
  r->vendas = partes[1].toInt();
  r->codigos = partes[2].split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (r->scans <= 0 || r->vendas < 0 || r->codigos.isEmpty()) return false;
  r->prazo = AgoraMonotonico() + 300LL * 1000000000LL;
  auto* relogio = new QTimer(&janela);
  relogio->setInterval(1);
  QObject::connect(relogio, &QTimer::timeout, &janela, [&janela, relogio, r] {
    if (Passo(janela, *r)) return;
    relogio->stop();
    janela.DestruirComponentesEFechar();
  });
  relogio->start();
  return true;
}

}  // namespace kv::app
