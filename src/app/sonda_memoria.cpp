#include "app/sonda_memoria.h"

#include <QCoreApplication>
#include <QDateTime>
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

#include "app/sonda_comum.h"
#include "core/classe_parametros.h"
#include "sale/classe_caixa.h"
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

enum class TEtapa { Balcao, Escanear, Card, Pagamento, Pago, Finalizada, Pergunta, Volta };

struct TRoteiro {
  int scans = 0, vendas = 0;
  bool cancelar = false;  // each sale cancelled as F4 does, instead of paid
  QStringList codigos;
  int feitos = 0, finalizadas = 0;
  size_t cardsAntes = 0;
  TEtapa etapa = TEtapa::Balcao;
  long long prazo = 0;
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

void Imprimir(const TRoteiro& r) {
  std::printf("sonda-memoria %d %d %ld %zu\n", r.feitos, r.finalizadas, ResidenteKb(), mallinfo2().uordblks);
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
      if (r.feitos == 100 || r.feitos == 500 || r.feitos == 1000 || r.feitos == r.scans) Imprimir(r);
      const int porVenda = r.vendas > 0 ? std::max(1, r.scans / r.vendas) : 0;
      if (porVenda && r.finalizadas < r.vendas && r.feitos % porVenda == 0) {
        if (r.cancelar) {
          pdv->BotaoCancelarVenda()->click();
          seguir(TEtapa::Pergunta);
        } else {
          pdv->BotaoPagamento()->click();
          seguir(TEtapa::Pagamento);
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
    case TEtapa::Finalizada: {
      auto* finalizada = TelaAtiva<kv::sale::TFrmVendaFinalizada>(janela, "ROUTE/VENDAFINALIZADA");
      if (!finalizada || !finalizada->Finalizada() || finalizada->Documentos().empty()) return true;
      Tecla(finalizada, Qt::Key_Return);
      seguir(TEtapa::Volta);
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
  r->cancelar = partes.size() == 4 && partes[3] == QLatin1String("cancelar");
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
