/*
 * Shows an overlay where the operator types in the details of a card or PIX charge, then records
 * that charge as paid. InformarDadosCobrancaManual must run first: it takes in the charge, clears
 * the state of an earlier one and shows the panel that fits the payment classification. Confirming
 * reads the fields once, validates that copy, writes it locally and, when an uploader is
 * installed, sends it from a worker before closing. The outcome is left in FCampos: the paid flag,
 * the charge's id and its type. FFechando and the two tags mark an overlay that is uploading or
 * closing, and both click methods refuse to run while FFechando is on.
 */
#include "sale/screens/frm_cobranca_dados_manual.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/mensagens_erro.h"
#include "sale/screens/campos_pagamento.h"
#include "core/resource_thread.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

#include <QPointer>
#include <memory>

namespace kv::sale {

namespace {

constexpr const char* kUnidadeFrmCobrancaDadosManual = "frame.cobranca.dados.manual";

// The text is read as markup, because the red asterisk of a required field is an HTML span added
// to it. A "<" or "&" in a caption would therefore have to be escaped.
QLabel* RotuloCampo(const QString& texto, bool obrigatorio, QWidget* p) {
  auto* l = Rotulo(obrigatorio ? texto + QStringLiteral(" <span style=\"color:#EF4444\">*</span>") : texto,
                   "rotuloCampoVenda", p);
  l->setTextFormat(Qt::RichText);
  return l;
}

QLineEdit* Edit(int maximo, QWidget* p) {
  auto* e = new QLineEdit(p);
  e->setObjectName(QStringLiteral("edtValorGrande"));
  e->setMinimumHeight(44);
  // Zero means that no limit is set here, as the PIX fields ask. Passing it on to setMaxLength
  // would instead leave a field that accepts no text.
  if (maximo > 0) e->setMaxLength(maximo);
  return e;
}

QComboBox* Lista(QWidget* p) {
  auto* c = new QComboBox(p);
  c->setObjectName(QStringLiteral("cbCobrancaManual"));
  c->setMinimumHeight(44);
  c->setStyleSheet(QStringLiteral("QComboBox{font-size:13pt;border:1px solid #D1D5DB;border-radius:8px;padding:0 10px;"
                                  "background:#FFFFFF;}QComboBox:focus{border:2px solid #00ACFA;}"
                                  "QComboBox::drop-down{border:none;width:36px;}"));
  return c;
}

}  // namespace

TFrmCobrancaDadosManual::TFrmCobrancaDadosManual(ContextoVenda& ctx, const kv::core::TAtalhosGerais& gerais,
                                                 QWidget* anchor)
    : TFrmCobrancaPai(anchor, 540, 505), ctx_(ctx) {
  setObjectName(QStringLiteral("FrmCobrancaDadosManual"));
  auto* topo = new QHBoxLayout;
  auto* titulo = Rotulo(QStringLiteral("Informar dados da cobrança manualmente"), "tituloSobreposicao", Cartao());
  titulo->setWordWrap(true);
  titulo->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;color:#1F2937;"));
  topo->addWidget(titulo, 1);
  btnCancelar = BotaoVenda(QStringLiteral("Cancelar"), QStringLiteral("btnCancelar"), Cartao());
  AnexarAtalho(btnCancelar, gerais.AtalhoVoltar);
  topo->addWidget(btnCancelar, 0, Qt::AlignTop);
  Corpo()->addLayout(topo);

  // Card panel.
  vsScrollDadosCartao = new QWidget(Cartao());
  // Captions sit on the even rows and their fields on the odd row below. Description and
  // instalments share rows 0 and 1 in two columns; the other fields span both columns.
  auto* g = new QGridLayout(vsScrollDadosCartao);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(12);
  g->setVerticalSpacing(4);
  g->addWidget(RotuloCampo(QStringLiteral("Descrição da cobrança"), true, vsScrollDadosCartao), 0, 0);
  g->addWidget(RotuloCampo(QStringLiteral("Parcelas"), false, vsScrollDadosCartao), 0, 1);
  edtDescricao = Edit(50, vsScrollDadosCartao);
  // Two characters, so a count up to 99 shows whole. The event filter adds the digits-only rule
  // for typed keys.
  edtParcelas = Edit(2, vsScrollDadosCartao);
  edtParcelas->setFixedWidth(110);
  g->addWidget(edtDescricao, 1, 0);
  g->addWidget(edtParcelas, 1, 1);
  g->addWidget(RotuloCampo(QStringLiteral("NSU"), true, vsScrollDadosCartao), 2, 0, 1, 2);
  edtNsu = Edit(20, vsScrollDadosCartao);
  g->addWidget(edtNsu, 3, 0, 1, 2);
  g->addWidget(RotuloCampo(QStringLiteral("REDE"), true, vsScrollDadosCartao), 4, 0, 1, 2);
  cbRede = Lista(vsScrollDadosCartao);
  g->addWidget(cbRede, 5, 0, 1, 2);
  g->addWidget(RotuloCampo(QStringLiteral("Bandeira"), true, vsScrollDadosCartao), 6, 0, 1, 2);
  cbBandeira = Lista(vsScrollDadosCartao);
  // The card brands are loaded once, with the overlay, while the networks are read again by
  // listarRedes for each card charge.
  cbBandeira->addItems(payment::BandeirasCartao());
  g->addWidget(cbBandeira, 7, 0, 1, 2);
  g->addWidget(RotuloCampo(QStringLiteral("CNPJ da credenciadora"), true, vsScrollDadosCartao), 8, 0, 1, 2);
  // 14 digits, or the 18 characters of a CNPJ typed with its dots, slash and hyphen. Mends: cut at 14,
  // such a CNPJ was stored truncated instead of as its 14 digits.
  edtCnpjCredenciadora = Edit(18, vsScrollDadosCartao);
  g->addWidget(edtCnpjCredenciadora, 9, 0, 1, 2);
  Corpo()->addWidget(vsScrollDadosCartao);

  // PIX panel.
  vsScrollDadosPix = new QWidget(Cartao());
  auto* p = new QVBoxLayout(vsScrollDadosPix);
  p->setContentsMargins(0, 0, 0, 0);
  p->setSpacing(4);
  lblDescricaoPix = RotuloCampo(QStringLiteral("Descrição da cobrança"), true, vsScrollDadosPix);
  p->addWidget(lblDescricaoPix);
  edtDescricaoPix = Edit(0, vsScrollDadosPix);
  p->addWidget(edtDescricaoPix);
  p->addWidget(RotuloCampo(QStringLiteral("Código da transação (EndToEndId)"), true, vsScrollDadosPix));
  edtCodTransacaoPix = Edit(0, vsScrollDadosPix);
  p->addWidget(edtCodTransacaoPix);
  p->addWidget(RotuloCampo(QStringLiteral("CNPJ da credenciadora"), true, vsScrollDadosPix));
  edtCnpjCredenciadoraPix = Edit(0, vsScrollDadosPix);
  p->addWidget(edtCnpjCredenciadoraPix);
  vsScrollDadosPix->hide();
  Corpo()->addWidget(vsScrollDadosPix);

  btnConfirmar = BotaoVenda(QStringLiteral("Confirmar"), QStringLiteral("btnPrimario"), Cartao());
  AnexarAtalho(btnConfirmar, gerais.AtalhoConfirmar);
  Corpo()->addSpacing(6);
  Corpo()->addWidget(btnConfirmar);

  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  // Choosing a network copies the value stored with it into the acquirer's CNPJ field, where it
  // can still be edited. A network stored without a value leaves the field as it is. Index -1
  // means no selection, as when Fechar empties the list, and must not touch the field.
  connect(cbRede, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i < 0) return;
    const QString cnpj = cbRede->itemData(i).toString();
    if (!cnpj.isEmpty()) edtCnpjCredenciadora->setText(cnpj);
  });
  // Enter moves along the rows; from the last one it reaches the confirm button.
  for (QWidget* w : std::initializer_list<QWidget*>{edtDescricao, edtParcelas, edtNsu, cbRede, cbBandeira,
                                                    edtCnpjCredenciadora, edtDescricaoPix, edtCodTransacaoPix,
                                                    edtCnpjCredenciadoraPix})
    w->installEventFilter(this);
  // Esc cancels and Enter (outside the fields, which pass it along their rows) confirms.
  AcaoVoltar = [this] { btnCancelarClick(); };
  // Keyboard and mouse go through the same click methods, so the closing and enabled checks apply
  // to both.
  AcaoConfirmar = [this] { btnConfirmarClick(); };
}

// Returning true consumes the key. The fields' Enter has to be consumed here, otherwise it would
// go on to be handled as an ordinary key of the field.
bool TFrmCobrancaDadosManual::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return TFrmCobrancaPai::eventFilter(o, e);
  auto* k = static_cast<QKeyEvent*>(e);
  // Ctrl combinations skip the digit check, so the clipboard shortcuts keep working in this field.
  if (o == edtParcelas && !k->text().isEmpty() && !(k->modifiers() & Qt::ControlModifier)) {
    // Typed characters other than digits are dropped; keys that type nothing (Esc, Tab, Enter,
    // Backspace, the arrows) keep their work.
    const QChar c = k->text().at(0);
    if (c.isPrint() && !(c >= u'0' && c <= u'9')) return true;
  }
  if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return TFrmCobrancaPai::eventFilter(o, e);
  const QWidget* ordem[] = {edtDescricao, edtParcelas, edtNsu, cbRede, cbBandeira, edtCnpjCredenciadora};
  const QWidget* ordemPix[] = {edtDescricaoPix, edtCodTransacaoPix, edtCnpjCredenciadoraPix};
  // Finds the field that received the key and focuses the next one in its list. From edtNsu, index
  // 2 of 6, focus goes to cbRede at index 3; from edtCnpjCredenciadora, index 5, there is no next
  // one and it goes to btnConfirmar. This only moves the focus and saves nothing. The counts
  // passed below must match the array lengths.
  const auto seguir = [&](const QWidget* const* lista, int n) {
    for (int i = 0; i < n; ++i)
      if (lista[i] == o) {
        QWidget* proximo = i + 1 < n ? const_cast<QWidget*>(lista[i + 1]) : btnConfirmar;
        proximo->setFocus();
        return true;
      }
    return false;
  };
  if (seguir(ordem, 6) || seguir(ordemPix, 3)) return true;
  return TFrmCobrancaPai::eventFilter(o, e);
}

void TFrmCobrancaDadosManual::InformarDadosCobrancaManual(const QString& AFinanceiroContaIdpk, const QString& AOrigem,
                                                          const QString& AOrigemIdpk, const QString& AFormaPgtoIdpk,
                                                          const QString& AVendaFormaPgtoIdpk,
                                                          const QString& AIdCobrancaPosMaquininha,
                                                          const QString& ADescricao, int AFormaPgtoClassificacao,
                                                          int AParcelas, double AValorCobranca) {
  payment::TCamposCobranca c;
  c.FinanceiroContaIdpk = AFinanceiroContaIdpk;
  c.Origem = AOrigem;
  c.OrigemIdpk = AOrigemIdpk;
  c.FormaPgtoIdpk = AFormaPgtoIdpk;
  c.VendaFormaPgtoIdpk = AVendaFormaPgtoIdpk;
  c.FormaPgtoClassificacao = AFormaPgtoClassificacao;
  c.ValorCobranca = AValorCobranca;
  // The description and the instalments only fill their fields.
  IniciarCobranca(c);
  // The type is known only after a charge is saved, so nothing from an earlier one may remain.
  FCampos.TipoCobranca.clear();
  FIdCobrancaPosMaquininha = AIdCobrancaPosMaquininha;
  FFechando = false;
  TagVoltar = 0;
  TagConfirmar = 0;
  FBancoPosIdpk.clear();
  try {
    // If the configuration cannot be read, the id stays empty as cleared above, and the charge can
    // still be filled in and submitted.
    FBancoPosIdpk = QString::fromStdString(kv::core::Empresa().Configuracoes().BancoPosIdpk);
  } catch (...) {
  }
  const bool pix = payment::PainelPix(AFormaPgtoClassificacao);
  vsScrollDadosPix->setVisible(pix);
  vsScrollDadosCartao->setVisible(!pix);
  // A PIX-service line (17) is recorded with the charge's own description: its row is not shown.
  const bool descricaoPix = AFormaPgtoClassificacao != 17;
  // When this row is hidden the initial focus goes to the transaction code instead, since a hidden
  // field cannot take it.
  lblDescricaoPix->setVisible(descricaoPix);
  edtDescricaoPix->setVisible(descricaoPix);
  if (pix) {
    // Filled even when the row is hidden, because Dados() reads this field whether or not it is
    // visible.
    edtDescricaoPix->setText(ADescricao);
    edtCodTransacaoPix->clear();
    edtCnpjCredenciadoraPix->clear();
  } else {
    listarRedes();
    edtDescricao->setText(ADescricao);
    edtParcelas->setText(QString::number(AParcelas));
    edtNsu->clear();
    edtCnpjCredenciadora->clear();
    // No brand is preselected: Dados() returns an empty Bandeira until the operator picks one.
    cbBandeira->setCurrentIndex(-1);
  }
  (pix ? (descricaoPix ? edtDescricaoPix : edtCodTransacaoPix) : edtDescricao)->setFocus();
}

void TFrmCobrancaDadosManual::listarRedes() {
  // Qt selects the first item added to an empty list. With signals on, that would write the first
  // network's CNPJ into the field before the operator had chosen anything.
  cbRede->blockSignals(true);
  cbRede->clear();
  try {
    const auto& fonte = payment::RedesCartao();
    // A missing source is thrown so that it gets the same warning and log entry as a source that
    // fails. The overlay stays open with whatever networks were added before the failure.
    if (!fonte) throw std::runtime_error("lista de redes indisponível");
    for (const auto& r : fonte())
      cbRede->addItem(QString::fromStdString(r.value("label", "")), QString::fromStdString(r.value("value", "")));
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível carregar as redes\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "listarRedes", kUnidadeFrmCobrancaDadosManual);
  }
  // Undoes the automatic selection of the first item, so the network starts out unchosen.
  cbRede->setCurrentIndex(-1);
  cbRede->blockSignals(false);
}

// Takes the text of both panels exactly as it stands, including the hidden one. The payment
// classification travels separately to the validation and to the insert.
payment::TDadosCobrancaManual TFrmCobrancaDadosManual::Dados() const {
  payment::TDadosCobrancaManual d;
  d.Descricao = edtDescricao->text();
  d.Parcelas = edtParcelas->text();
  d.Nsu = edtNsu->text();
  d.Rede = cbRede->currentText();
  d.Bandeira = cbBandeira->currentText();
  d.CnpjCredenciadora = edtCnpjCredenciadora->text();
  d.DescricaoPix = edtDescricaoPix->text();
  d.CodigoTransacaoPix = edtCodTransacaoPix->text();
  d.CnpjCredenciadoraPix = edtCnpjCredenciadoraPix->text();
  return d;
}

// Turns the field named in a validation refusal into the widget to focus. A value outside the
// enumeration gives null, which ValidarDados checks for.
QWidget* TFrmCobrancaDadosManual::Campo(payment::TCampoCobrancaManual c) const {
  using C = payment::TCampoCobrancaManual;
  switch (c) {
    case C::Descricao: return edtDescricao;
    case C::Parcelas: return edtParcelas;
    case C::Nsu: return edtNsu;
    case C::Rede: return cbRede;
    case C::Bandeira: return cbBandeira;
    case C::CnpjCredenciadora: return edtCnpjCredenciadora;
    case C::DescricaoPix: return edtDescricaoPix;
    case C::CodigoTransacaoPix: return edtCodTransacaoPix;
    case C::CnpjCredenciadoraPix: return edtCnpjCredenciadoraPix;
  }
  return nullptr;
}

// Shows one refusal at a time and puts the cursor on the field at fault; true means that nothing
// was refused.
bool TFrmCobrancaDadosManual::ValidarDados(const payment::TDadosCobrancaManual& d) {
  const auto recusa = payment::ValidarDadosCobrancaManual(FCampos.FormaPgtoClassificacao, d);
  if (!recusa) return true;
  ctx_.Aviso(recusa->Mensagem, "aviso", 5);
  if (QWidget* w = Campo(recusa->Campo)) w->setFocus();
  return false;
}

void TFrmCobrancaDadosManual::btnConfirmarClick() {
  if (FFechando || !btnConfirmar->isEnabled() || !kv::shell::ComponentClick(btnConfirmar, 100)) return;
  // The same copy is validated and then written, so what is saved is what was checked.
  const payment::TDadosCobrancaManual d = Dados();
  if (!ValidarDados(d)) return;
  payment::TCobrancaManual cobranca;
  cobranca.FinanceiroContaIdpk = FCampos.FinanceiroContaIdpk;
  cobranca.Origem = FCampos.Origem;
  cobranca.OrigemIdpk = FCampos.OrigemIdpk;
  cobranca.FormaPgtoIdpk = FCampos.FormaPgtoIdpk;
  cobranca.VendaFormaPgtoIdpk = FCampos.VendaFormaPgtoIdpk;
  cobranca.IdCobrancaPosMaquininha = FIdCobrancaPosMaquininha;
  cobranca.DescricaoCobranca = FCampos.DescricaoCobranca;
  cobranca.BancoPosIdpk = FBancoPosIdpk;
  cobranca.Classificacao = FCampos.FormaPgtoClassificacao;
  cobranca.Valor = FCampos.ValorCobranca;
  try {
    // The paid flag, id and type are set only after the insert returns, so an exception leaves all
    // three untouched.
    const payment::TCobrancaGravada g = payment::InserirDadosCobranca(ctx_, cobranca, d);
    FCampos.CobrancaPaga = true;
    FCampos.CobrancaPagaIdpk = g.Idpk;
    FCampos.TipoCobranca = g.Tipo;
  } catch (const std::exception& e) {
    // Nothing was written (the paid flag stays off): the operator keeps what was typed and may try
    // again or cancel. Mends: only logged, a failed save left "Confirmar" doing nothing in silence.
    ctx_.Aviso(QStringLiteral("Não foi possível gravar os dados da cobrança\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "InserirDadosCobranca", kUnidadeFrmCobrancaDadosManual);
    return;
  }
  // With no uploader installed, the overlay closes at once and the charge keeps its local id.
  if (!EnviarCobranca) return Fechar();
  // Sent up at once when the server answers, under the synchronisation's wait overlay. Fault mended:
  // on the main thread a server that is slow to answer would freeze the window; the worker keeps it
  // drawing while Esc and Enter are silenced.
  FFechando = true;
  TagVoltar = 1;
  TagConfirmar = 1;
  btnConfirmar->setEnabled(false);
  btnCancelar->setEnabled(false);
  // Shared by the two callbacks below, which outlive this method: the worker fills it and the
  // completion reads it. Empty means that no server id was obtained.
  auto enviado = std::make_shared<QString>();
  // Copied before the worker starts, so the upload does not read FCampos from another thread.
  const QString idpk = FCampos.CobrancaPagaIdpk, tipo = FCampos.TipoCobranca;
  auto enviar = EnviarCobranca;
  auto online = ServidorOnline;
  QPointer<TFrmCobrancaDadosManual> eu(this);
  kv::core::TMyThread::Anonymous(
      [this, enviado, idpk, tipo, enviar, online] {
        try {
          // Without a ServidorOnline check the server is taken as reachable. When it reports
          // offline, the upload is skipped and the id stays empty.
          if (!online || online()) *enviado = enviar(idpk, tipo);
        } catch (const std::exception& e) {
          // A failed upload is only logged: the charge is already recorded and paid, so the
          // overlay still closes with the local id.
          ctx_.Registrar(e, "InserirDadosCobranca", kUnidadeFrmCobrancaDadosManual);
        }
      },
      [eu, enviado] {
        // The QPointer turns null if the overlay was destroyed during the upload; there is then
        // nothing left to update or close.
        if (!eu) return;
        // Mends: an upload the server refused would empty the id, unlinking the payment line (and a
        // receipt's NFC-e) from the movement already recorded; its local id stays for the synchroniser.
        if (!enviado->isEmpty()) eu->FCampos.CobrancaPagaIdpk = *enviado;
        eu->Fechar();
      });
}

// Closes without setting the paid flag. It cannot interrupt an upload, since FFechando is already
// on by then.
void TFrmCobrancaDadosManual::btnCancelarClick() {
  if (FFechando || !btnCancelar->isEnabled() || !kv::shell::ComponentClick(btnCancelar, 100)) return;
  Fechar();
}

void TFrmCobrancaDadosManual::Fechar() {
  // An upload has set these already; a cancel or a save without an uploader sets them here, which
  // blocks a second click during the 50 ms wait.
  FFechando = true;
  TagVoltar = 1;
  TagConfirmar = 1;
  // A moment later (the tap that closed it returns first) the networks are let go and OnClose runs;
  // the overlay stays as it is until its caller frees it.
  QTimer::singleShot(50, this, [this] {
    // The timer is tied to this object, so it does not fire if the overlay is destroyed first.
    // OnClose is called last, after the overlay has finished with its own widgets.
    cbRede->clear();
    ChamarOnClose();
  });
}

}  // namespace kv::sale
