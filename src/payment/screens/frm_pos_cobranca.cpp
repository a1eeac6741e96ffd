#include "payment/screens/frm_pos_cobranca.h"
#include "payment/screens/botao_quebra.h"
#include "payment/tef_cobranca.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/formato_br.h"
#include "core/resource_thread.h"
#include "shell/screens/frm_pai.h"
#include "payment/cobranca_registros.h"
#include "payment/screens/frm_opcoes.h"
#include "sale/screens/campos_pagamento.h"
#include "sale/screens/frm_cobranca_dados_manual.h"

namespace kv::payment {

namespace {

constexpr const char* kUnidadeFrmPosCobranca = "frame.pos.cobranca";

struct TResultado {
  bool Paga = false;
  bool Entrou = true;      // the full sign-in of a cash charge
  bool Autenticou = true;
  bool Excluido = false;
  TCriacaoPos Criacao;
  QString Erro;
};

// The instalment value of the title: the amount divided by the count, truncated to the cent exactly
// as the preview truncates it, so that both show the same value.
double ValorParcela(double valor, int vezes) { return std::trunc(valor / vezes * 100) / 100; }

// A tap on the instalment count puts away the system's on-screen keyboard when it is up.
class TToqueEscondeTeclado : public QObject {
 public:
  explicit TToqueEscondeTeclado(QWidget* campo) : QObject(campo) { campo->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease && QGuiApplication::inputMethod()->isVisible())
      shell::TFrmPai::FocarControle(nullptr);
    return false;
  }
};

}  // namespace

TFrmPosCobranca::TFrmPosCobranca(sale::ContextoVenda& ctx, TContaPos conta, const kv::core::TAtalhosGerais& gerais,
                                 QWidget* anchor)
    : TFrmCobrancaPai(anchor, 500, 400), ctx_(ctx), FTroca(std::move(conta)), FGerais(gerais) {
  setObjectName(QStringLiteral("FrmPosCobranca"));
  txtTitulo = sale::Rotulo(QString(), "tituloSobreposicao", Cartao());
  txtTitulo->setAlignment(Qt::AlignCenter);
  txtTitulo->setWordWrap(true);
  txtTitulo->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;color:#1F2937;"));
  Corpo()->addWidget(txtTitulo);
  txtValorCobranca = sale::Rotulo(QString(), "txtValorCobranca", Cartao());
  txtValorCobranca->setAlignment(Qt::AlignCenter);
  txtValorCobranca->setStyleSheet(QStringLiteral("font-size:24pt;font-weight:bold;color:#00ACFA;"));
  Corpo()->addWidget(txtValorCobranca);

  lyDadosCobranca = new QWidget(Cartao());
  auto* d = new QVBoxLayout(lyDadosCobranca);
  auto* ani = new QProgressBar(lyDadosCobranca);
  ani->setRange(0, 0);
  ani->setTextVisible(false);
  ani->setFixedHeight(8);
  d->addWidget(ani);
  txtDescricaoCobranca = sale::Rotulo(QStringLiteral("EFETUE O RECEBIMENTO NA MAQUININHA POS"), "txtDescricaoCobranca",
                                      lyDadosCobranca);
  txtDescricaoCobranca->setAlignment(Qt::AlignCenter);
  txtDescricaoCobranca->setWordWrap(true);
  txtDescricaoCobranca->setStyleSheet(QStringLiteral("font-size:16pt;color:#374151;"));
  d->addWidget(txtDescricaoCobranca);
  lyDadosCobranca->hide();
  Corpo()->addWidget(lyDadosCobranca);

  lyParcelas = new QWidget(Cartao());
  auto* p = new QVBoxLayout(lyParcelas);
  auto* cab = sale::Rotulo(QStringLiteral("Informe o parcelamento da cobrança"), "rotuloCampoVenda", lyParcelas);
  cab->setAlignment(Qt::AlignCenter);
  p->addWidget(cab);
  auto* linha = new QHBoxLayout;
  rctSub = sale::BotaoVenda(QStringLiteral("−"), QStringLiteral("btnSecundario"), lyParcelas);
  rctAdd = sale::BotaoVenda(QStringLiteral("+"), QStringLiteral("btnSecundario"), lyParcelas);
  edtQtdeParcelas = new QLineEdit(QStringLiteral("1"), lyParcelas);
  edtQtdeParcelas->setObjectName(QStringLiteral("edtValorGrande"));
  edtQtdeParcelas->setAlignment(Qt::AlignCenter);
  edtQtdeParcelas->setMinimumHeight(48);
  edtQtdeParcelas->setStyleSheet(QStringLiteral("font-size:20pt;"));
  sale::FiltrarDigitos(edtQtdeParcelas);
  new TToqueEscondeTeclado(edtQtdeParcelas);
  for (auto* b : {rctSub, rctAdd}) b->setFixedSize(56, 48);
  linha->addWidget(rctSub);
  linha->addWidget(edtQtdeParcelas, 1);
  linha->addWidget(rctAdd);
  p->addLayout(linha);
  txtValorParcelas = sale::Rotulo(QString(), "txtValorParcelas", lyParcelas);
  txtValorParcelas->setAlignment(Qt::AlignCenter);
  txtValorParcelas->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;"));
  p->addWidget(txtValorParcelas);
  auto* nota = sale::Rotulo(QStringLiteral("O valor calculado não contempla eventuais taxas bancárias."), "rotuloCampoVenda",
                            lyParcelas);
  nota->setAlignment(Qt::AlignCenter);
  nota->setWordWrap(true);
  p->addWidget(nota);
  lyParcelas->hide();
  Corpo()->addWidget(lyParcelas);

  lyErro = CriarBlocoErro(txtMsgErro);

  btnConfirmarParcelas = sale::BotaoVenda(QStringLiteral("Confirmar parcelamento"), QStringLiteral("btnPrimario"), Cartao());
  btnConfirmarParcelas->hide();
  Corpo()->addWidget(btnConfirmarParcelas);
  // The button row: side by side in the 500-wide panel, the long caption wraps onto a second line.
  auto* lyBotoes = new QHBoxLayout;
  btnCancelarCobranca = new TBotaoQuebraLinha(QStringLiteral("Cancelar Cobrança"), QStringLiteral("btnVermelho"), Cartao());
  btnInformarDadosManual = new TBotaoQuebraLinha(QStringLiteral("Informar dados da transação manualmente"),
                                                 QStringLiteral("btnSecundario"), Cartao());
  lyBotoes->addWidget(btnCancelarCobranca, 1);
  lyBotoes->addWidget(btnInformarDadosManual, 1);
  Corpo()->addLayout(lyBotoes);
  AnexarAtalho(btnCancelarCobranca, gerais.AtalhoVoltar);
  AnexarAtalho(btnConfirmarParcelas, gerais.AtalhoConfirmar);

  // Polling runs from the overlay's creation; a poll without a charge document only re-arms it.
  tmConsultaPos = new QTimer(this);
  tmConsultaPos->setSingleShot(true);
  connect(tmConsultaPos, &QTimer::timeout, this, [this] { Consultar(); });
  tmConsultaPos->start(IntervaloConsulta);
  connect(btnCancelarCobranca, &QPushButton::clicked, this, [this] { btnCancelarCobrancaClick(); });
  connect(btnInformarDadosManual, &QPushButton::clicked, this, [this] { AbrirCobrancaDadosManual(); });
  connect(btnConfirmarParcelas, &QPushButton::clicked, this, [this] { btnConfirmarParcelasClick(); });
  connect(edtQtdeParcelas, &QLineEdit::textChanged, this, [this] { AtualizarPreview(); });
  connect(rctAdd, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const int v = edtQtdeParcelas->text().toInt(&ok);
    edtQtdeParcelas->setText(QString::number((ok ? v : 1) + 1));
  });
  connect(rctSub, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const int v = edtQtdeParcelas->text().toInt(&ok);
    if (ok && v != 1) edtQtdeParcelas->setText(QString::number(v - 1));  // 0 becomes -1; confirming refuses it
  });
  AcaoVoltar = [this] { btnCancelarCobrancaClick(); };
  AcaoConfirmar = [this] { btnConfirmarParcelasClick(); };
  TagConfirmar = 1;  // Enter confirms only while the instalments are asked
  PerguntarParcelamento = [this] {
    return TFrmOpcoes::Perguntar(this, QStringLiteral("Qual o tipo do pagamento?"), QStringLiteral("A VISTA"),
                                 QStringLiteral("PARCELADO"));
  };
}

TFrmPosCobranca::~TFrmPosCobranca() {
  FFechado = true;
  tmConsultaPos->stop();
  OnClose = nullptr;
}

void TFrmPosCobranca::GerarCobrancaPos(const QString& AOrigemIdpk, const QString& AOrigem, const QString& AFormaPgtoIdpk,
                                       const QString& AVendaFormaPgtoIdpk, const QString& AFinanceiroContaIdpk,
                                       double AValorCobranca, int AFormaPgtoClassificacao) {
  const core::TConfiguracoes cfg = core::Empresa().Configuracoes();
  FBancoPosIdpk = QString::fromStdString(cfg.BancoPosIdpk);
  TCamposCobranca c;
  c.Origem = AOrigem;
  c.OrigemIdpk = AOrigemIdpk;
  c.FormaPgtoIdpk = AFormaPgtoIdpk;
  c.VendaFormaPgtoIdpk = AVendaFormaPgtoIdpk;
  c.ValorCobranca = AValorCobranca;
  c.FormaPgtoClassificacao = AFormaPgtoClassificacao;
  c.FinanceiroContaIdpk =
      AFinanceiroContaIdpk.trimmed().isEmpty() ? QString::fromStdString(cfg.ContaPosIdpk) : AFinanceiroContaIdpk;
  c.DescricaoCobranca = QStringLiteral("COBRANÇA POS - ") + ctx_.Agora().toString(QStringLiteral("yyyyMMddHHmmss")) +
                        QStringLiteral("/") +
                        QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));
  IniciarCobranca(c);
  FErroSalvar = false;
  FGravado = false;
  FFechando = false;
  FIdCobrancaPosMaquininha.clear();
  btnCancelarCobranca->hide();
  btnInformarDadosManual->hide();
  TagVoltar = 1;
  txtTitulo->setText(QStringLiteral("GERANDO COBRANÇA POS"));
  txtValorCobranca->setText(sale::MoedaRS(AValorCobranca));

  // A charge document the line left open (the program went down while it waited) is read first: a
  // new charge in its place would lose a payment made on the machine meanwhile, or charge the
  // customer twice.
  const QString aberto = TTrocaPos::DocumentoAbertoDaLinha(c.VendaFormaPgtoIdpk);
  if (!aberto.isEmpty()) {
    FIdCobrancaPosMaquininha = aberto;
    lyDadosCobranca->show();
    auto r = std::make_shared<TResultado>();
    Trabalhar(
        [this, r, aberto] {
          try {
            if (auto doc = FTroca.ConsultarCobrancaPos(aberto)) r->Paga = ProcessaRecebimentoPos(*doc);
            else r->Excluido = FTroca.ExcluirCobrancaPos(aberto);
          } catch (const std::exception& e) {
            r->Erro = QString::fromUtf8(e.what());
          }
        },
        [this, r] {
          if (r->Paga) return FecharCobranca();
          if (r->Excluido) {
            TTrocaPos::EsquecerDocumentoAberto(FCampos.VendaFormaPgtoIdpk);
            FIdCobrancaPosMaquininha.clear();
            return GerarCobrancaPos(FCampos.OrigemIdpk, FCampos.Origem, FCampos.FormaPgtoIdpk,
                                    FCampos.VendaFormaPgtoIdpk, FCampos.FinanceiroContaIdpk, FCampos.ValorCobranca,
                                    FCampos.FormaPgtoClassificacao);
          }
          // Neither paid nor deleted: the open document is the charge, and it is polled.
          txtTitulo->setText(FCampos.DescricaoCobranca);
          MostrarBotoes();
          if (FErroSalvar) return AbrirCobrancaDadosManual();
          tmConsultaPos->start(IntervaloConsulta);
        });
    return;
  }

  if (AFormaPgtoClassificacao == 3 && PerguntarParcelamento && PerguntarParcelamento() == 2) FCampos.Parcelado = true;
  if (FCampos.Parcelado) {
    lyDadosCobranca->hide();
    lyParcelas->show();
    btnConfirmarParcelas->show();
    TagConfirmar = 0;
    AtualizarPreview();
    edtQtdeParcelas->selectAll();
    edtQtdeParcelas->setFocus();
    return;
  }
  lyParcelas->hide();
  lyDadosCobranca->show();
  btnConfirmarParcelas->hide();
  IniciarCriacao();
}

void TFrmPosCobranca::AtualizarPreview() {
  // "3x de R$ 33,33"; a count that is no number above 0 shows the whole amount as "R$ #,##0.00##".
  txtValorParcelas->setText(TextoPreviaParcelas(edtQtdeParcelas->text(), FCampos.ValorCobranca));
}

void TFrmPosCobranca::btnConfirmarParcelasClick() {
  // The tag guards Enter only: the button itself stays the way to try again after no answer.
  if (FTrabalhando || FFechando || !FCampos.Parcelado || FIdCobrancaPosMaquininha.size()) return;
  bool ok = false;
  const int n = edtQtdeParcelas->text().toInt(&ok);
  if (!ok || n <= 0) {
    ctx_.Aviso(QStringLiteral("Não é possível gerar a cobrança com esse parcelamento!"), "aviso", 3);
    edtQtdeParcelas->selectAll();
    edtQtdeParcelas->setFocus();
    return;
  }
  FCampos.ParceladoVezes = n;
  IniciarCriacao();
}

void TFrmPosCobranca::IniciarCriacao() {
  TagConfirmar = 1;
  auto r = std::make_shared<TResultado>();
  const TCamposCobranca campos = FCampos;
  Trabalhar(
      [this, r, campos] {
        try {
          if (campos.Parcelado) {
            FTroca.AtualizarTokenPos();
            r->Criacao = FTroca.InserirCobrancaPos(campos);
            return;
          }
          // A cash charge starts from a fresh sign-in of the account.
          r->Entrou = FTroca.AutenticarMaquinhaPos();
          if (!r->Entrou) return;
          r->Autenticou = FTroca.VerificarAutenticacaoPos();
          if (!r->Autenticou) return;
          FTroca.AtualizarTokenPos();
          r->Criacao = FTroca.InserirCobrancaPos(campos);
        } catch (const std::exception& e) {
          r->Erro = QString::fromUtf8(e.what());
          ctx_.Registrar(e, "BtnConfirmarParcelasTap", kUnidadeFrmPosCobranca);
        }
      },
      [this, r] {
        // Shown after instalments with no answer too: without them the operator could not leave the charge.
        MostrarBotoes();
        if (!r->Erro.isEmpty()) {
          if (FCampos.Parcelado) btnConfirmarParcelas->hide();
          ctx_.Aviso(QStringLiteral("Não foi possível gerar a cobrança!\r\n\r\n") + r->Erro, "aviso", 3);
          return;
        }
        if (!r->Entrou) return MostrarErro(QStringLiteral("Não foi possível autenticar a maquininha POS (1)!"));
        if (!r->Autenticou) return MostrarErro(QStringLiteral("Não foi possível autenticar a maquininha POS (2)!"));
        using S = TCriacaoPos::Situacao;
        if (r->Criacao.Estado == S::Criada) return tmConsultaPos->start(IntervaloConsulta);
        if (r->Criacao.Estado == S::Recusada) {
          ctx_.Aviso(QStringLiteral("Erro ao gerar cobrança POS!\r\n\r\n") + r->Criacao.Resposta, "erro", 8);
          return MostrarErro(QStringLiteral("Não foi possível gerar a cobrança POS!\r\nTente gerar novamente."));
        }
        // No answer: nothing is shown; the operator cancels, types the data or confirms the instalments again.
      },
      [this, r] {
        // Kept before a cancel pressed meanwhile runs: without the id the cancel would close and leave a
        // payable document in the store that nothing records or deletes.
        if (!r->Erro.isEmpty() || r->Criacao.Estado != TCriacaoPos::Situacao::Criada) return;
        FIdCobrancaPosMaquininha = r->Criacao.Id;
        TTrocaPos::GuardarDocumentoAberto(FCampos.VendaFormaPgtoIdpk, FIdCobrancaPosMaquininha);
        lyParcelas->hide();
        btnConfirmarParcelas->hide();
        lyDadosCobranca->show();
        QString titulo = FCampos.DescricaoCobranca;
        if (FCampos.Parcelado)
          titulo += QStringLiteral("\r\n PARCELADO EM ") + QString::number(FCampos.ParceladoVezes) +
                    QStringLiteral("x DE ") + sale::MoedaRS(ValorParcela(FCampos.ValorCobranca, FCampos.ParceladoVezes));
        txtTitulo->setText(titulo);
      });
}

void TFrmPosCobranca::MostrarBotoes() {
  btnCancelarCobranca->show();
  btnInformarDadosManual->show();
  btnCancelarCobranca->setEnabled(true);
  TagVoltar = 0;
}

void TFrmPosCobranca::MostrarErro(const QString& mensagem) {
  lyDadosCobranca->hide();
  lyParcelas->hide();
  btnConfirmarParcelas->hide();
  TagConfirmar = 1;
  txtMsgErro->setText(mensagem);
  lyErro->show();
  MostrarBotoes();
}

void TFrmPosCobranca::Trabalhar(std::function<void()> trabalho, std::function<void()> fim,
                                std::function<void()> sempre) {
  FTrabalhando = true;
  QPointer<TFrmPosCobranca> eu(this);
  kv::core::TMyThread::Anonymous(std::move(trabalho), [eu, fim = std::move(fim), sempre = std::move(sempre)] {
    if (!eu || eu->FFechado) return;
    eu->FTrabalhando = false;
    if (sempre) sempre();
    if (eu->FCancelarPendente) {
      eu->FCancelarPendente = false;
      if (eu->FCampos.CobrancaPaga && eu->FGravado) return eu->FecharCobranca();
      return eu->ExecutarCancelamento();
    }
    if (!eu->FFechando) fim();
  });
}

bool TFrmPosCobranca::ProcessaRecebimentoPos(const Json& doc) {
  if (FGravado) return true;
  TCamposCobranca campos = FCampos;
  try {
    campos.CobrancaPaga = true;
    ProcessarDocumentoPos(ctx_, campos, doc, {FIdCobrancaPosMaquininha, FBancoPosIdpk});
  } catch (const std::exception& e) {
    FErroSalvar = true;
    ctx_.Aviso(QStringLiteral("Erro ao processar recebimento POS!\r\nInforme os dados da transação manualmente."), "erro", 3);
    ctx_.Registrar(e, "ProcessaRecebimentoPos1", kUnidadeFrmPosCobranca);
    return false;
  }
  FGravado = true;
  FCampos = campos;
  TTrocaPos::EsquecerDocumentoAberto(FCampos.VendaFormaPgtoIdpk);
  try {
    if (EnviarCobranca && !FCampos.CobrancaPagaIdpk.isEmpty() && (!ServidorOnline || ServidorOnline())) {
      const QString id = EnviarCobranca(FCampos.CobrancaPagaIdpk, FCampos.TipoCobranca);
      if (!id.trimmed().isEmpty()) FCampos.CobrancaPagaIdpk = id;
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "SincronizacaoCobrancaPos", kUnidadeFrmPosCobranca);
  }
  return true;
}

void TFrmPosCobranca::Consultar() {
  if (FFechando || FFechado) return;
  // No document yet (asking, instalments, creating), or another call under way whose end re-arms it.
  if (FTrabalhando || FIdCobrancaPosMaquininha.isEmpty()) return tmConsultaPos->start(IntervaloConsulta);
  tmConsultaPos->stop();
  btnCancelarCobranca->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  auto r = std::make_shared<TResultado>();
  const QString id = FIdCobrancaPosMaquininha;
  Trabalhar(
      [this, r, id] {
        try {
          if (auto doc = FTroca.ConsultarCobrancaPos(id)) r->Paga = ProcessaRecebimentoPos(*doc);
        } catch (const std::exception& e) {
          r->Erro = QString::fromUtf8(e.what());
        }
      },
      [this, r] {
        btnCancelarCobranca->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (r->Paga) return FecharCobranca();
        if (FErroSalvar) return AbrirCobrancaDadosManual();
        tmConsultaPos->start(IntervaloConsulta);
      });
}

void TFrmPosCobranca::btnCancelarCobrancaClick() {
  // Esc runs it also while the button stays disabled after a deletion the store did not confirm.
  if (FFechando || FFechado) return;
  btnCancelarCobranca->setEnabled(false);
  tmConsultaPos->stop();
  FFechando = true;
  if (FTrabalhando) {
    FCancelarPendente = true;
    return;
  }
  ExecutarCancelamento();
}

void TFrmPosCobranca::ExecutarCancelamento() {
  FFechando = true;
  if (FIdCobrancaPosMaquininha.isEmpty()) {
    QTimer::singleShot(50, this, [this] { FecharCobranca(); });
    return;
  }
  auto r = std::make_shared<TResultado>();
  const QString id = FIdCobrancaPosMaquininha;
  FTrabalhando = true;
  QPointer<TFrmPosCobranca> eu(this);
  // Fault mended: the deletion on the main thread would freeze the window for as long as the store
  // takes to answer (up to its 60-second time-out); it runs on a worker while the cancel stays disabled.
  kv::core::TMyThread::Anonymous(
      [this, r, id] {
        try {
          // Fault mended (lost card payment): a charge paid since the last poll would be deleted from the store
          // and the overlay closed unpaid; it is recorded, and the overlay closes paid.
          if (auto doc = FTroca.ConsultarCobrancaPos(id)) r->Paga = ProcessaRecebimentoPos(*doc);
          if (!r->Paga && !FErroSalvar) r->Excluido = FTroca.ExcluirCobrancaPos(id);
        } catch (const std::exception& e) {
          r->Erro = QString::fromUtf8(e.what());
          ctx_.Registrar(e, "BtnCancelarCobrancaTap", kUnidadeFrmPosCobranca);
        }
      },
      [eu, r] {
        if (!eu || eu->FFechado) return;
        eu->FTrabalhando = false;
        if (r->Paga) return eu->FecharCobranca();
        if (r->Excluido) {
          TTrocaPos::EsquecerDocumentoAberto(eu->FCampos.VendaFormaPgtoIdpk);
          QTimer::singleShot(50, eu, [eu] {
            if (eu) eu->FecharCobranca();
          });
          return;
        }
        eu->FFechando = false;
        if (eu->FErroSalvar) {
          // Fault mended (lost card payment): deleting a charge paid on the machine whose recording failed would
          // lose the only trace of what the customer paid; the operator is told so and types its data.
          eu->btnCancelarCobranca->setEnabled(true);
          eu->ctx_.Aviso(QStringLiteral("A cobrança já foi paga na maquininha POS e não pode ser cancelada!\r\n"
                                        "Informe os dados da transação manualmente."),
                         "erro", 5);
          return eu->AbrirCobrancaDadosManual();
        }
        // The store did not confirm the deletion: the charge may still be paid on the machine, so the
        // overlay stays and polls on; the cancel button stays disabled and Esc tries again.
        if (!r->Erro.isEmpty()) eu->btnCancelarCobranca->setEnabled(true);
        eu->tmConsultaPos->start(eu->IntervaloConsulta);
      });
}

void TFrmPosCobranca::AbrirCobrancaDadosManual() {
  if (FFechado) return;
  tmConsultaPos->stop();
  FTagVoltarManual = TagVoltar;
  FTagConfirmarManual = TagConfirmar;
  TagVoltar = 1;
  TagConfirmar = 1;
  if (FCobrancaDadosManual) FCobrancaDadosManual->deleteLater();
  FCobrancaDadosManual = new kv::sale::TFrmCobrancaDadosManual(ctx_, FGerais, parentWidget());
  FCobrancaDadosManual->EnviarCobranca = EnviarCobranca;
  FCobrancaDadosManual->ServidorOnline = ServidorOnline;
  QPointer<TFrmPosCobranca> eu(this);
  FCobrancaDadosManual->OnClose = [eu](kv::sale::TFrmCobrancaPai*) {
    if (eu) eu->FecharFCobrancaDadosManual();
  };
  FCobrancaDadosManual->InformarDadosCobrancaManual(FCampos.FinanceiroContaIdpk, FCampos.Origem, FCampos.OrigemIdpk,
                                                    FCampos.FormaPgtoIdpk, FCampos.VendaFormaPgtoIdpk,
                                                    FIdCobrancaPosMaquininha, FCampos.DescricaoCobranca,
                                                    FCampos.FormaPgtoClassificacao, FCampos.ParceladoVezes,
                                                    FCampos.ValorCobranca);
}

void TFrmPosCobranca::FecharFCobrancaDadosManual() {
  try {
    auto* m = FCobrancaDadosManual;
    FCobrancaDadosManual = nullptr;
    if (!m) return;
    m->deleteLater();
    if (m->CobrancaPaga()) {
      FCampos.CobrancaPaga = true;
      FCampos.CobrancaPagaIdpk = m->CobrancaPagaIdpk();
      FCampos.TipoCobranca = m->TipoCobranca();
      TTrocaPos::EsquecerDocumentoAberto(FCampos.VendaFormaPgtoIdpk);
      return FecharCobranca();
    }
    // Closed unpaid: the failed-recording mark stays, so that the cancel still knows the charge was paid
    // on the machine; polling goes on.
    TagVoltar = FTagVoltarManual;
    TagConfirmar = FTagConfirmarManual;
    tmConsultaPos->start(IntervaloConsulta);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFCobrancaDadosManual", kUnidadeFrmPosCobranca);
  }
}

void TFrmPosCobranca::FecharCobranca() {
  if (FFechado) return;
  FFechado = true;
  FFechando = true;
  tmConsultaPos->stop();
  ChamarOnClose();
}

}  // namespace kv::payment
