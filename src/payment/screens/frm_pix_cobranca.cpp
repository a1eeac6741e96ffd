#include "payment/screens/frm_pix_cobranca.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/resource_thread.h"
#include "payment/cobranca_registros.h"
#include "printing/layouts_venda.h"
#include "sale/screens/campos_pagamento.h"
#include "shell/screens/util_telas.h"

namespace kv::payment {

namespace {

constexpr const char* kUnidadeFrmPixCobranca = "frame.pix.cobranca";
constexpr const char* kTelaFrmPixCobranca = "FrmPixCobranca";
// A charge whose creation or reload failed: the charge already made stays linked, and the cancel
// removes it; the operator then charges again.
// The same text for both: either way no charge can be shown and the way out is the same.
const QString kMensagemFalhaCriacao =
    QStringLiteral("Não foi possível gerar a cobrança PIX!\nCancele a cobrança e tente novamente.");

// The QR picture stretched over the box, pixel for pixel (no smoothing), as a square.
class TQuadroQr : public QWidget {
 public:
  TQuadroQr(const QImage* imagem, QWidget* parent) : QWidget(parent), imagem_(imagem) {
    setObjectName(QStringLiteral("pbQrCode"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!imagem_ || imagem_->isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const int lado = std::min(width(), height());
    p.drawImage(QRect((width() - lado) / 2, (height() - lado) / 2, lado, lado), *imagem_);
  }

 private:
  const QImage* imagem_;
};

// The QR block: tells its owner when its size changes, so the QR side is fitted to it.
class TBlocoQr : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> AoRedimensionar;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (AoRedimensionar) AoRedimensionar();
  }
};

struct TResultado {
  TCobrancaPixGerada Gerada;
  TConsultaPix Consulta;
  TRemocaoPix Remocao = TRemocaoPix::SemResposta;
  QString Mensagem;
  QString Erro;
  bool Reaproveitada = false;  // the old charge kept (its removal refused or unanswered)
};

}  // namespace

TFrmPixCobranca::TFrmPixCobranca(sale::ContextoVenda& ctx, IServicoPix& servico, const kv::core::TAtalhosGerais& gerais,
                                 QWidget* anchor)
    : TFrmCobrancaPai(anchor, 800), ctx_(ctx), FCobranca(ctx, servico) {
  setObjectName(QStringLiteral("FrmPixCobranca"));
  txtTitulo = sale::Rotulo(QString(), "tituloSobreposicao", Cartao());
  txtTitulo->setAlignment(Qt::AlignCenter);
  txtTitulo->setWordWrap(true);
  txtTitulo->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;color:#1F2937;"));
  Corpo()->addWidget(txtTitulo);
  txtValorCobranca = sale::Rotulo(QString(), "txtValorCobranca", Cartao());
  txtValorCobranca->setAlignment(Qt::AlignCenter);
  txtValorCobranca->setStyleSheet(QStringLiteral("font-size:24pt;font-weight:bold;color:#00ACFA;"));
  Corpo()->addWidget(txtValorCobranca);

  auto* bloco = new TBlocoQr(Cartao());
  lyQrCode = bloco;
  auto* q = new QVBoxLayout(lyQrCode);
  q->setContentsMargins(0, 0, 0, 0);
  q->setSpacing(8);
  // The paint box sits in an area of its own, placed by hand: a square of the QR block's height less
  // the copy-and-paste block and 40, centred.
  lyAreaQr = new QWidget(lyQrCode);
  lyAreaQr->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  q->addWidget(lyAreaQr, 1);
  pbQrCode = new TQuadroQr(&FQRCodeBitmap, lyAreaQr);
  auto* copia = new QFrame(lyQrCode);
  rcCopiaCola = copia;
  copia->setObjectName(QStringLiteral("rcCopiaCola"));
  copia->setStyleSheet(QStringLiteral("QFrame#rcCopiaCola{background:#FFFFFF;border:1px solid #D1D5DB;border-radius:8px;}"));
  auto* c = new QVBoxLayout(copia);
  c->setContentsMargins(10, 6, 10, 6);
  c->addWidget(sale::Rotulo(QStringLiteral("Pix copia e cola"), "rotuloCampoVenda", copia));
  auto* linha = new QHBoxLayout;
  edtCopiaColaPix = new QLineEdit(copia);
  edtCopiaColaPix->setObjectName(QStringLiteral("edtCopiaColaPix"));
  edtCopiaColaPix->setReadOnly(true);
  edtCopiaColaPix->setMinimumHeight(40);
  edtCopiaColaPix->setStyleSheet(QStringLiteral("border:none;font-size:11pt;background:transparent;"));
  linha->addWidget(edtCopiaColaPix, 1);
  btnCopiarPix = new QPushButton(copia);
  btnCopiarPix->setObjectName(QStringLiteral("btnCopiarPix"));
  btnCopiarPix->setIcon(QIcon(QStringLiteral(":/icons/pg-copiar.svg")));
  btnCopiarPix->setIconSize(QSize(26, 26));
  btnCopiarPix->setFixedSize(40, 40);
  btnCopiarPix->setFlat(true);
  btnCopiarPix->setCursor(Qt::PointingHandCursor);
  btnCopiarPix->setToolTip(QStringLiteral("Copiar"));
  linha->addWidget(btnCopiarPix);
  c->addLayout(linha);
  q->addWidget(copia);
  Corpo()->addWidget(lyQrCode, 1);
  bloco->AoRedimensionar = [this] { PosicionarQrCode(); };

  lyErro = CriarBlocoErro(txtMsgErro);

  lyLoading = new QWidget(Cartao());
  auto* l = new QVBoxLayout(lyLoading);
  aniLoading = new QProgressBar(lyLoading);
  aniLoading->setRange(0, 0);
  aniLoading->setTextVisible(false);
  aniLoading->setFixedHeight(8);
  l->addWidget(aniLoading, 0, Qt::AlignVCenter);
  Corpo()->addWidget(lyLoading, 1);

  auto* rodape = new QHBoxLayout;
  btnCancelarCobranca = sale::BotaoVenda(QStringLiteral("Cancelar Cobrança"), QStringLiteral("btnExcluir"), Cartao());
  btnImprimirQrCode = sale::BotaoVenda(QStringLiteral("Imprimir QRCODE"), QStringLiteral("btnPrimario"), Cartao());
  rodape->addWidget(btnCancelarCobranca, 1);
  rodape->addWidget(btnImprimirQrCode, 1);
  Corpo()->addLayout(rodape);
  AnexarAtalho(btnCancelarCobranca, gerais.AtalhoVoltar);

  tmConsultaPix = new QTimer(this);
  tmConsultaPix->setSingleShot(true);
  connect(tmConsultaPix, &QTimer::timeout, this, [this] { Consultar(); });
  connect(btnCancelarCobranca, &QPushButton::clicked, this, [this] { btnCancelarCobrancaClick(); });
  connect(btnCopiarPix, &QPushButton::clicked, this, [this] { btnCopiarPixClick(); });
  connect(btnImprimirQrCode, &QPushButton::clicked, this, [this] { btnImprimirQrCodeClick(); });
  AcaoVoltar = [this] { btnCancelarCobrancaClick(); };
  TagConfirmar = 1;
}

TFrmPixCobranca::~TFrmPixCobranca() {
  tmConsultaPix->stop();
  OnClose = nullptr;
}

void TFrmPixCobranca::resizeEvent(QResizeEvent* e) {
  TFrmCobrancaPai::resizeEvent(e);
  AjustarTamanho();
}

void TFrmPixCobranca::AjustarTamanho() {
  // The panel takes the window's height less 40, at most 950; the QR side follows the QR block.
  if (height() > 40) Cartao()->setFixedHeight(std::min(height() - 40, 950));
  PosicionarQrCode();
}

void TFrmPixCobranca::PosicionarQrCode() {
  const int lado = std::max(0, lyQrCode->height() - rcCopiaCola->height() - 40);
  pbQrCode->setGeometry((lyAreaQr->width() - lado) / 2, 0, lado, lado);
}

void TFrmPixCobranca::LoadingNoCorpo(bool preenche) {
  // Generating: the animation fills the body; a charge shown: a 50-pixel strip under the QR block.
  if (preenche) lyLoading->setMinimumHeight(0), lyLoading->setMaximumHeight(QWIDGETSIZE_MAX);
  else lyLoading->setFixedHeight(50);
  Corpo()->setStretchFactor(lyLoading, preenche ? 1 : 0);
}

void TFrmPixCobranca::GerarCobrancaPix(const QString& AOrigemIdpk, const QString& AOrigem, const QString& AFormaPgtoIdpk,
                                       const QString& AVendaFormaPgtoIdpk, const QString& APixIdpk,
                                       double AValorCobranca) {
  FFechando = false;
  FFrameFechado = false;
  FCancelarPendente = false;
  TCamposCobranca c;
  c.Origem = AOrigem;
  c.OrigemIdpk = AOrigemIdpk;
  c.FormaPgtoIdpk = AFormaPgtoIdpk;
  c.VendaFormaPgtoIdpk = AVendaFormaPgtoIdpk;
  c.ValorCobranca = AValorCobranca;
  c.DescricaoCobranca = QStringLiteral("COBRANÇA PIX - ") + ctx_.Agora().toString(QStringLiteral("yyyyMMddHHmmss"));
  c.FormaPgtoClassificacao = 17;
  c.TipoCobranca = kTipoPix;
  IniciarCobranca(c);
  FCobranca.Campos = FCampos;
  btnImprimirQrCode->hide();
  btnCancelarCobranca->hide();
  TagVoltar = 1;
  txtValorCobranca->setText(sale::MoedaRS(AValorCobranca));
  txtTitulo->show();
  lyQrCode->hide();
  lyErro->hide();
  lyLoading->show();
  LoadingNoCorpo(true);
  AjustarTamanho();
  if (!APixIdpk.trimmed().isEmpty()) {
    FCobranca.PixIdpk = APixIdpk.trimmed();
    txtTitulo->setText(QStringLiteral("AGUARDE! CONSULTANDO UMA COBRANÇA PIX EXISTENTE."));
    auto r = std::make_shared<TResultado>();
    Trabalhar(
        [this, r] {
          try {
            r->Consulta = FCobranca.ConsultarCobrancaPix();
            if (r->Consulta.Paga) return;
            if (!r->Consulta.Respondeu) {
              // Fault mended: a new charge beside one the customer may already have paid would leave that
              // payment unrecorded (and the customer charged twice), so the old charge is kept and polled.
              r->Reaproveitada = true;
              return;
            }
            if (r->Consulta.Status == QLatin1String("Aguardando")) {
              if (!r->Consulta.Hash.trimmed().isEmpty()) {
                // Fault mended: a second charge beside one the customer may have scanned before a stop would
                // leave that payment unrecorded; the same charge is shown again.
                r->Reaproveitada = true;
                return;
              }
              // Fault mended: an open charge without its code, replaced by a new one, would stay open on the
              // server with nothing pointing to it; it is removed first, and kept and polled when the
              // server does not remove it.
              r->Remocao = FCobranca.CancelarCobrancaPix(&r->Mensagem);
              if (r->Remocao != TRemocaoPix::Removida) {
                r->Reaproveitada = true;
                return;
              }
              FCobranca.PixIdpk.clear();
            }
            // Not paid otherwise: a new charge is made; the old id stays until the new charge replaces it.
            QThread::msleep(20);
          } catch (const std::exception& e) {
            r->Erro = QString::fromUtf8(e.what());
            ctx_.Registrar(e, "GerarCobrancaPix1", kUnidadeFrmPixCobranca);
          }
        },
        [this, r] {
          FCampos = FCobranca.Campos;
          if (FCobranca.Campos.CobrancaPaga) return FecharFrame();
          if (r->Erro.isEmpty() && !r->Reaproveitada) return IniciarCriacao();
          btnCancelarCobranca->show();
          TagVoltar = 0;
          // A failed reload left the screen waiting with nothing said: the operator is told, the cause is logged.
          if (!r->Erro.isEmpty()) return MostrarFalha(kMensagemFalhaCriacao);
          if (!r->Consulta.Hash.isEmpty()) MostrarCobranca(r->Consulta.Hash);
          else if (!r->Consulta.Respondeu)
            MostrarErro(QStringLiteral("Não foi possível consultar a cobrança PIX existente. A consulta será repetida."));
          else
            MostrarErro(QStringLiteral("Não foi possível remover a cobrança PIX existente. A consulta será repetida."));
          tmConsultaPix->start(IntervaloConsulta);
        });
  } else {
    FCobranca.PixIdpk.clear();
    IniciarCriacao();
  }
}

void TFrmPixCobranca::IniciarCriacao() {
  txtTitulo->setText(QStringLiteral("AGUARDE! GERANDO COBRANÇA PIX."));
  auto r = std::make_shared<TResultado>();
  Trabalhar(
      [this, r] {
        try {
          r->Gerada = FCobranca.InserirCobrancaPix();
        } catch (const std::exception& e) {
          r->Erro = QString::fromUtf8(e.what());
          ctx_.Registrar(e, "GerarCobrancaPix2", kUnidadeFrmPixCobranca);
        }
      },
      [this, r] {
        btnCancelarCobranca->show();
        TagVoltar = 0;
        using S = TCobrancaPixGerada::Situacao;
        // A failed creation left the screen generating with nothing said: the operator is told, the cause is logged.
        if (!r->Erro.isEmpty()) return MostrarFalha(kMensagemFalhaCriacao);
        if (r->Gerada.Estado == S::Gerada) MostrarCobranca(r->Gerada.Hash);
        else if (r->Gerada.Estado == S::Recusada) MostrarErro(r->Gerada.Mensagem);
        // No answer: the screen stays generating, with the cancel button.
      });
}

void TFrmPixCobranca::Trabalhar(std::function<void()> trabalho, std::function<void()> fim) {
  FTrabalhando = true;
  QPointer<TFrmPixCobranca> eu(this);
  kv::core::TMyThread::Anonymous(std::move(trabalho), [eu, fim = std::move(fim)] {
    if (!eu) return;
    eu->FTrabalhando = false;
    if (eu->FCancelarPendente) {
      eu->FCancelarPendente = false;
      eu->FCampos = eu->FCobranca.Campos;
      eu->ExecutarCancelamento();
      return;
    }
    if (!eu->FFechando && !eu->FFrameFechado) fim();
  });
}

void TFrmPixCobranca::GerarQrCode(const QString& texto) {
  FQRCodeBitmap = kv::printing::GerarImagemQrCode(texto.toStdString(), 5);
  if (pbQrCode) pbQrCode->update();
}

void TFrmPixCobranca::MostrarCobranca(const QString& hash) {
  FLinkqrCode = hash;
  GerarQrCode(hash);
  edtCopiaColaPix->setText(hash);
  edtCopiaColaPix->setCursorPosition(0);
  txtTitulo->setText(QStringLiteral("EFETUE O PAGAMENTO DO PIX!"));
  lyErro->hide();
  lyQrCode->show();
  LoadingNoCorpo(false);
  pbQrCode->update();
  // The print-out of this charge is built next, on the main thread; the print button waits for it.
  FDocumentos.clear();
  FTextoImpressaoESCPOS.clear();
  FQrCodeImpresso = false;
  btnImprimirQrCode->hide();
  QPointer<TFrmPixCobranca> eu(this);
  kv::core::TMyThread::Anonymous([] {}, [eu] {
    if (eu && !eu->FFechando && !eu->FFrameFechado) eu->MontarDocumentoImpressao();
  });
  tmConsultaPix->start(IntervaloConsulta);
}

void TFrmPixCobranca::MontarDocumentoImpressao() {
  FDocumentos.clear();
  FTextoImpressaoESCPOS.clear();
  try {
    auto doc = DocumentoQrCodePix({FCampos.ValorCobranca, FQRCodeBitmap, FLinkqrCode, FCobranca.PixIdpk});
    FTextoImpressaoESCPOS = doc->TextoImpressaoESCPOS;
    FDocumentos.push_back(std::move(doc));
    btnImprimirQrCode->setVisible(static_cast<bool>(ImprimirQrCode));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "MontarDocumentoImpressao", kUnidadeFrmPixCobranca);
  }
}

void TFrmPixCobranca::MostrarErro(const QString& mensagem) {
  lyQrCode->hide();
  lyLoading->hide();
  txtMsgErro->setText(mensagem);
  lyErro->show();
}

void TFrmPixCobranca::MostrarFalha(const QString& mensagem) {
  // The screen no longer waits: the "AGUARDE!" title goes with the loading bar.
  txtTitulo->hide();
  MostrarErro(mensagem);
}

void TFrmPixCobranca::Consultar() {
  if (FFechando || FFrameFechado || FTrabalhando) return;
  tmConsultaPix->stop();
  btnCancelarCobranca->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  auto r = std::make_shared<TResultado>();
  Trabalhar(
      [this, r] {
        try {
          r->Consulta = FCobranca.ConsultarCobrancaPix();
        } catch (const std::exception& e) {
          r->Erro = QString::fromUtf8(e.what());
        }
        QThread::msleep(20);
      },
      [this, r] {
        FCampos = FCobranca.Campos;
        btnCancelarCobranca->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (FCobranca.Campos.CobrancaPaga) return FecharFrame();
        // Not paid (no answer, still waiting, expired or cancelled on the provider's side): nothing is
        // shown and the polling goes on. A failed query or recording polls on too (it is logged, not
        // shown): a stopped poll would leave a settled charge unrecorded behind a cancel that closes it
        // unpaid.
        tmConsultaPix->start(IntervaloConsulta);
      });
}

void TFrmPixCobranca::btnCancelarCobrancaClick() {
  if (FFechando || FFrameFechado) return;
  FFechando = true;
  tmConsultaPix->stop();
  btnCancelarCobranca->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  TagVoltar = 1;
  if (FTrabalhando) {
    FCancelarPendente = true;  // runs when the call under way ends
    return;
  }
  ExecutarCancelamento();
}

void TFrmPixCobranca::ExecutarCancelamento() {
  FFechando = true;
  if (FCampos.CobrancaPaga || FCobranca.PixIdpk.trimmed().isEmpty()) {
    QTimer::singleShot(50, this, [this] { FecharFrame(); });
    return;
  }
  auto r = std::make_shared<TResultado>();
  FTrabalhando = true;
  QPointer<TFrmPixCobranca> eu(this);
  kv::core::TMyThread::Anonymous(
      [this, r] {
        try {
          // Fault mended: removing a charge paid since the last poll would close it unpaid and lose the
          // payment (a second charge of the customer); it is recorded and the overlay closes paid.
          r->Consulta = FCobranca.ConsultarCobrancaPix();
          if (!r->Consulta.Paga) r->Remocao = FCobranca.CancelarCobrancaPix(&r->Mensagem);
        } catch (const std::exception& e) {
          r->Erro = QString::fromUtf8(e.what());
          ctx_.Registrar(e, "BtnCancelarCobrancaTap", kTelaFrmPixCobranca);
        }
      },
      [eu, r] {
        if (!eu) return;
        eu->FTrabalhando = false;
        eu->FCampos = eu->FCobranca.Campos;
        if (!eu->FCampos.CobrancaPaga && (r->Remocao != TRemocaoPix::Removida || !r->Erro.isEmpty())) {
          // Fault mended: a silent close after a failed removal reads as a cancelled charge that the customer
          // can still pay; the operator is told (the server's refusal text, a raised cause only to the log).
          QString m = QStringLiteral("A cobrança PIX continua em aberto no servidor!");
          if (r->Erro.isEmpty() && !r->Mensagem.isEmpty()) m += QStringLiteral("\r\n") + r->Mensagem;
          eu->ctx_.Aviso(m, "aviso", 6);
        }
        QTimer::singleShot(50, eu, [eu] {
          if (eu) eu->FecharFrame();
        });
      });
}

void TFrmPixCobranca::btnCopiarPixClick() {
  if (!btnCopiarPix->isEnabled() || !kv::shell::ComponentClick(btnCopiarPix, 100)) return;
  ctx_.Aviso(QStringLiteral("Codigo pix copiado"), "sucesso", 3);
  edtCopiaColaPix->selectAll();
  QApplication::clipboard()->setText(edtCopiaColaPix->text());
}

void TFrmPixCobranca::btnImprimirQrCodeClick() {
  if (!ImprimirQrCode || FDocumentos.empty()) return;
  try {
    // The print loop removes the print-out's picture copy once printed: a further print builds it again.
    if (FQrCodeImpresso) MontarDocumentoImpressao();
    if (FDocumentos.empty()) return;
    FQrCodeImpresso = true;
    ImprimirQrCode(FDocumentos.front());
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível imprimir o QRCODE do PIX!"), "erro", 5);  // the cause goes to the log
    ctx_.Registrar(e, "btnImprimirQrCodeClick", kUnidadeFrmPixCobranca);
  }
}

void TFrmPixCobranca::FecharFrame() {
  if (FFrameFechado) return;
  FFrameFechado = true;
  FFechando = true;
  tmConsultaPix->stop();
  btnCancelarCobranca->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  FDocumentos.clear();
  FCampos = FCobranca.Campos;
  ChamarOnClose();
}

}  // namespace kv::payment
