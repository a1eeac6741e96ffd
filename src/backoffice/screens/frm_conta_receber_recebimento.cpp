/*
 * Runs the screen where the operator settles the selected receivables: it shows them as cards with
 * totals, takes date, payment method, account and amount, and posts the receipt through the
 * service in FServico. Entering the screen clears the fields and loads the cards, methods and
 * accounts; leaving it swaps in a fresh service. With an integrated method the amount is charged
 * first on a device, and a paid charge locks the fields until the receipt is posted. The posted
 * result waits in FRecebido while an optional NFC-e is issued, and is then handed to the
 * finished-receipt route. Signals of the two combo boxes also fire on changes made by code, so the
 * order of loading, clearing and selecting matters throughout.
 */
#include "backoffice/screens/frm_conta_receber_recebimento.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "backoffice/contas_receber.h"
#include "backoffice/screens/celulas.h"
#include "backoffice/screens/guarda_toque.h"
#include "backoffice/screens/selecao_clique.h"
#include "cash/screens/widgets_caixa.h"
#include "core/arredondamento.h"
#include "core/formato_br.h"
#include "core/transferencias.h"
#include "core/validacao.h"
#include "core/mensagens_erro.h"
#include "core/valor_monetario.h"
#include "sale/classe_caixa.h"
#include "sale/screens/frm_mensagem_valor.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {


// The fixed columns leave the customer and the description room for a sale's instalment
// ("Venda 2 - Parcela 1/2") at 1024 px; the cells 4 apart.
constexpr int kTag = 80, kVenc = 84, kValor = 92, kAcoes = 80, kEspaco = 4;
constexpr int kAlturaTitulos = 30, kAlturaCard = 55;
// The titles' right margin: room for the cards' scroll bar once there are more than five.
constexpr int kMargemAcoes = 4, kMargemAcoesRolagem = 20, kCardsSemRolagem = 5;

// Derives the label shown on a card from the stored status and the current moment. Lateness is
// looked at for "Aberta" alone, so a settled receivable past its due date still reads QUITADA. The
// comparison takes the time of day too: due on the 10th at 12:00, it is ABERTA at 11:00 and
// VENCIDA at 13:00. ListarContasSelecionadas also picks the tag's colour from this text.
QString TagCard(const sale::TContaReceber& c, const QDateTime& agora) {
  if (c.Status == QStringLiteral("Aberta") && agora > c.DataVencimento) return QStringLiteral("VENCIDA");
  if (c.Status == QStringLiteral("Quitada")) return QStringLiteral("QUITADA");
  if (c.Status == QStringLiteral("Prevista")) return QStringLiteral("PREVISTA");
  if (c.Status == QStringLiteral("Perdida")) return QStringLiteral("PERDIDA");
  // A cancelled receivable tagged "ABERTA" would show as still owed on the very card the receipt refuses
  // ("ela está CANCELADA"): it keeps its own tag.
  if (c.Status == QStringLiteral("Cancelada")) return QStringLiteral("CANCELADA");
  // Reached by an open receivable that is not yet due, and by a status none of the tests above
  // names.
  return QStringLiteral("ABERTA");
}

}  // namespace

// Builds the widgets and connects the signals but loads no data; FrameEnter does that each time
// the screen is entered. The signals are connected last, after the widgets their handlers touch
// exist.
TFrmContaReceberRecebimento::TFrmContaReceberRecebimento(TAmbienteRecebimento amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)) {
  setObjectName(QStringLiteral("TFrmContaReceberRecebimento"));
  // amb was moved into amb_ in the initialiser list, so from here on only amb_ may be read.
  // Contexto is dereferenced here and must already be set, while Caixa is passed as it is and
  // btnReceberTap tests it for null before use.
  FServico = std::make_unique<TRecebimentoContas>(*amb_.Contexto, amb_.Caixa);
  btnCancelar = cash::Botao(QStringLiteral("Cancelar"), "btnSecundario", this);
  sale::CabecalhoTela(Conteudo(), this, QStringLiteral("Recebendo conta(s)"), {});

  txtCabecalho = new QLabel(this);
  txtCabecalho->setStyleSheet(QStringLiteral("font-weight: 600;"));
  Conteudo()->addWidget(txtCabecalho);
  // The card area: the column titles over the cards, as high as the cards up to five of them; more
  // scroll inside it.
  rcContas = new QWidget(this);
  rcContas->setObjectName(QStringLiteral("rcContas"));
  auto* vc = new QVBoxLayout(rcContas);
  // The bottom margin of 1 is the "+ 1" in AjustarAlturaLista; change both together or the list
  // loses a pixel.
  vc->setContentsMargins(0, 0, 0, 1);
  vc->setSpacing(0);
  rcTitulos = new QWidget(rcContas);
  rcTitulos->setObjectName(QStringLiteral("rcTitulos"));
  rcTitulos->setFixedHeight(kAlturaTitulos);
  auto* h = new QHBoxLayout(rcTitulos);
  h->setSpacing(kEspaco);
  // Left margin, spacing, fixed widths and the two stretched columns repeat those of the cards
  // built in ListarContasSelecionadas, which is what keeps titles and values in line. The right
  // margin is only the starting value; AjustarAlturaLista widens it when the list scrolls.
  h->setContentsMargins(8, 2, kMargemAcoes, 2);
  h->addWidget(Celula(QStringLiteral("Status"), rcTitulos, kTag));
  h->addWidget(Celula(QStringLiteral("Vencimento"), rcTitulos, kVenc));
  h->addWidget(Celula(QStringLiteral("Cliente"), rcTitulos), 1);
  h->addWidget(Celula(QStringLiteral("Descrição"), rcTitulos), 1);
  for (const char* t : {"Original", "Juros / Multa", "Quitado", "Atual"})
    h->addWidget(Celula(QString::fromUtf8(t), rcTitulos, kValor, Qt::AlignRight | Qt::AlignVCenter));
  h->addWidget(Celula(QStringLiteral("Ações"), rcTitulos, kAcoes, Qt::AlignCenter));
  rcTitulos->setStyleSheet(QStringLiteral("QLabel { color: #6B7280; font-weight: 600; }"));
  vc->addWidget(rcTitulos);
  vsContas = new QScrollArea(rcContas);
  vsContas->setWidgetResizable(true);
  vsContas->setFrameShape(QFrame::NoFrame);
  vsContas->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
  auto* corpo = new QWidget(vsContas);
  FListaContas = new QVBoxLayout(corpo);
  FListaContas->setContentsMargins(0, 0, 0, 0);
  FListaContas->setSpacing(0);
  // This stretch stays the last item of the layout for good. It pushes the cards to the top, and
  // the other methods count on it: cards are inserted before it, the clearing loops stop at one
  // item, and the card count is the item count minus one.
  FListaContas->addStretch();
  vsContas->setWidget(corpo);
  vc->addWidget(vsContas, 1);
  Conteudo()->addWidget(rcContas);
  rcNenhumaConta = new QLabel(QStringLiteral("Ops,\nnenhuma conta foi encontrada"), this);
  rcNenhumaConta->setObjectName(QStringLiteral("rcNenhumaConta"));
  rcNenhumaConta->setAlignment(Qt::AlignCenter);
  rcNenhumaConta->setStyleSheet(QStringLiteral("color: #A0A0A0; font-size: 13pt;"));
  rcNenhumaConta->setMinimumHeight(kAlturaCard);
  rcNenhumaConta->hide();
  Conteudo()->addWidget(rcNenhumaConta);

  auto* titulo = new QLabel(QStringLiteral("Quitar contas a receber"), this);
  titulo->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
  Conteudo()->addWidget(titulo);
  auto* totais = new QHBoxLayout();
  // The order here fixes the meaning of the indexes of FTotais. AtualizarTotalizadores fills them
  // by position, and btnReceberTap reads index 2 as interest and penalty, so a reordering must be
  // made in all three places.
  const char* nomes[5] = {"Total de contas selecionadas", "Valor original", "Juros e multa", "Valor quitado",
                          "Valor atualizado"};
  for (int i = 0; i < 5; ++i) {
    auto* caixa = new QFrame(this);
    caixa->setStyleSheet(QStringLiteral("QFrame { background: #F9FAFB; border: 1px solid #E5E7EB; border-radius: 6px; }"
                                        "QLabel { border: none; }"));
    auto* v = new QVBoxLayout(caixa);
    auto* nome = new QLabel(QString::fromUtf8(nomes[i]), caixa);
    nome->setWordWrap(true);
    v->addWidget(nome);
    FTotais[i] = new QLabel(caixa);
    FTotais[i]->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
    v->addWidget(FTotais[i]);
    totais->addWidget(caixa, 1);
  }
  Conteudo()->addLayout(totais);

  auto* grade = new QGridLayout();
  dtQuitacao = new QDateEdit(this);
  dtQuitacao->setCalendarPopup(true);
  dtQuitacao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  dtQuitacao->setMinimumHeight(44);
  cbFormaPagamento = new QComboBox(this);
  cbFormaPagamento->setObjectName(QStringLiteral("cbFormaPagamento"));
  cbFormaPagamento->setMinimumHeight(44);
  cbConta = new QComboBox(this);
  cbConta->setObjectName(QStringLiteral("cbConta"));
  cbConta->setMinimumHeight(44);
  edtDescricao = sale::CampoTexto(this, "edtDescricao", 150);
  grade->addWidget(sale::CampoRotulado(this, QStringLiteral("Data de quitação"), dtQuitacao, true), 0, 0);
  grade->addWidget(sale::CampoRotulado(this, QStringLiteral("Forma de pagamento"), cbFormaPagamento, true), 0, 1);
  // AtualizarFormaPagamentoSelecionada hides this field through cbConta's parent widget, so the
  // box must keep a wrapper of its own that holds the label too; parented straight to the screen,
  // hiding it would hide the whole screen.
  grade->addWidget(sale::CampoRotulado(this, QStringLiteral("Conta"), cbConta, true), 0, 2);
  // The date column gets one share of the width and the other three get two each, so out of 700 px
  // of free width the date takes about 100 and the others about 200.
  for (int c : {0, 1, 2, 3}) grade->setColumnStretch(c, c == 0 ? 1 : 2);
  grade->addWidget(sale::CampoRotulado(this, QStringLiteral("Descrição"), edtDescricao), 0, 3);
  Conteudo()->addLayout(grade);

  lyValor = new QWidget(this);
  auto* hv = new QHBoxLayout(lyValor);
  hv->setContentsMargins(0, 0, 0, 0);
  edtValor = sale::CampoTexto(lyValor, "edtValor", 20);
  // The pattern limits the characters, not the form: "1,2,3" and an empty text pass it. Qt emits
  // editingFinished only for text the validator accepts, so both still reach the stricter check
  // connected below.
  edtValor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), edtValor));
  edtValor->setAlignment(Qt::AlignRight);
  // Entered by a tap, its text is selected 10 ms later (Tab selects it already).
  SelecionarTudoAoClicar(edtValor, 10);
  auto* rotuloValor = new QLabel(QStringLiteral("R$"), lyValor);
  hv->addWidget(rotuloValor, 0, Qt::AlignBottom);
  hv->addWidget(sale::CampoRotulado(lyValor, QStringLiteral("Valor recebido"), edtValor, true), 1);
  txtResta = new QLabel(lyValor);
  txtResta->setStyleSheet(QStringLiteral("font-weight: 600;"));
  hv->addWidget(txtResta);
  // The button is a child of lyValor, so it disappears with it. With receivables of different
  // customers no charge can be started from here, even if an integrated method calls show() on the
  // button.
  btnCobrar = cash::Botao(QStringLiteral("COBRAR"), "BtnPrincipal", lyValor);
  btnCobrar->setObjectName(QStringLiteral("btnCobrar"));
  btnCobrar->hide();
  hv->addWidget(btnCobrar);
  Conteudo()->addWidget(lyValor);
  txtObservacao = new QLabel(
      QStringLiteral("Observação: Ao confirmar esta operação as contas listadas acima serão quitadas integralmente."), this);
  txtObservacao->setWordWrap(true);
  txtObservacao->hide();
  Conteudo()->addWidget(txtObservacao);

  Conteudo()->addStretch(1);
  auto* rodape = new QHBoxLayout();
  rodape->addStretch();
  btnReceber = cash::Botao(QStringLiteral("Receber"), "btnPrimario", this);
  rodape->addWidget(btnCancelar);
  rodape->addWidget(btnReceber);
  Conteudo()->addLayout(rodape);

  connect(btnCancelar, &QPushButton::clicked, this, [this] { BtnVoltarTap(); });
  connect(btnReceber, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnReceber, 100)) btnReceberTap();
  });
  // A box just changed stays off for a moment, so a second touch cannot change it again before
  // the first change was taken.
  connect(cbFormaPagamento, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
    DesligarPorUmInstante(cbFormaPagamento, 100);
    AtualizarFormaPagamentoSelecionada();
  });
  connect(cbConta, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
    DesligarPorUmInstante(cbConta, 100);
    AtualizarContaSelecionada();
  });
  // On leaving: a text that is not a decimal number (digits with one comma at most, ending in a digit)
  // goes back to "0,00".
  connect(edtValor, &QLineEdit::editingFinished, this, [this] {
    if (!core::ValidarNumeroDecimal(edtValor->text().trimmed().toStdString())) edtValor->setText(QStringLiteral("0,00"));
    AtualizarResta();
  });
  // Enter does what the visible buttons allow: while a charge is still to be made it charges,
  // otherwise it receives. Testing the text as well as the visibility keeps a paid charge, whose
  // button reads RECEBIDO, from being started again.
  connect(edtValor, &QLineEdit::returnPressed, this, [this] {
    if (btnCobrar->isVisible() && btnCobrar->text() == QStringLiteral("COBRAR"))
      btnCobrarTap();
    else if (kv::shell::ComponentClick(btnReceber, 100))
      btnReceberTap();
  });
  connect(edtDescricao, &QLineEdit::returnPressed, this, [this] { edtValor->setFocus(); });
  connect(btnCobrar, &QPushButton::clicked, this, [this] { btnCobrarTap(); });
}

QStringList TFrmContaReceberRecebimento::Totais() const {
  QStringList r;
  for (auto* l : FTotais) r << l->text();
  return r;
}

// The trailing stretch is an item of the layout but not a card, hence the minus one.
int TFrmContaReceberRecebimento::QuantidadeCards() const { return FListaContas->count() - 1; }

// LimparCampos has to come before the listing: with several customers ListarContasSelecionadas
// writes the full total into edtValor, and clearing afterwards would put "0,00" over it. The menu
// hidden here is shown again by FrameExit.
void TFrmContaReceberRecebimento::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  LimparCampos();
  ListarContasSelecionadas();
  CarregarFormasPagamento();
  CarregarContas();
}

void TFrmContaReceberRecebimento::FrameExit() {
  // A new service drops the receivables, customer and other state of this visit, so the next
  // FrameEnter starts from a fresh load.
  FServico = std::make_unique<TRecebimentoContas>(*amb_.Contexto, amb_.Caixa);
  cbFormaPagamento->clear();
  cbConta->clear();
  while (FListaContas->count() > 1) delete FListaContas->takeAt(0)->widget();
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  FocarControle(nullptr);
}

// Puts the receipt back to its starting state: no charge, no posted result, no NFC-e wanted,
// today's date from the context's clock. It leaves the cards and the contents of the combo boxes
// alone, so callers reload those afterwards.
void TFrmContaReceberRecebimento::LimparCampos() {
  FCobrancaPaga = false;
  FValorCobrado = 0;
  FContaCobrada.clear();
  FCobrancaIntegrada.reset();
  FRecebido.reset();
  EmitirNfceRecebimento = false;
  edtValor->setText(QStringLiteral("0,00"));
  edtDescricao->clear();
  dtQuitacao->setDate(amb_.Contexto->Agora().date());
  // Moving to -1 from a chosen method runs AtualizarFormaPagamentoSelecionada, which hides the
  // charge button, shows the account field and clears the account.
  cbFormaPagamento->setCurrentIndex(-1);
  cbConta->setCurrentIndex(-1);
  // Cleared by hand because a box already at -1 emits no signal, and the field can hold an account
  // the box never showed (see PosicionarContaSelecionada). Left in place, it would go into the
  // next receipt.
  FFinanceiroContaIdpkSelecionada.clear();
  AtualizarTelaCobranca(false);
  btnCobrar->hide();
}

// The card keeps a plain pointer to a receivable owned by the service, so it is valid only as long
// as the service keeps that list. DefinirJurosMulta finds the card again by the MovimentoIdpk
// property instead of the pointer. The number makes the object name unique, which the card's style
// sheet relies on.
TFrmCardContaReceberSelecionada::TFrmCardContaReceberSelecionada(sale::TContaReceber* conta, const QString& status,
                                                                 int numero)
    : Conta(conta), MovimentoIdpk(conta->MovimentoIdpk), Status(status) {
  setObjectName(QStringLiteral("TFrmCardContaReceberSelecionada") + QString::number(numero));
  setProperty("MovimentoIdpk", MovimentoIdpk);
  setProperty("Status", Status);
}

// Rebuilds the cards from the service: it removes the old ones up to the trailing stretch,
// reloads, adds one card for each receivable, then adjusts height, totals and the amount field. It
// runs on entry, after a receivable is taken out, and when posting reports that the receivables
// changed.
void TFrmContaReceberRecebimento::ListarContasSelecionadas() {
  while (FListaContas->count() > 1) delete FListaContas->takeAt(0)->widget();
  // A failed load is logged and does not leave the method; the cards are then built from whatever
  // Contas() holds, and an empty list shows the "nenhuma conta" label.
  try {
    FServico->ListarContasSelecionadas();
  } catch (const std::exception& e) {
    amb_.Contexto->Registrar(e, "ListarContasSelecionadas", "frame.conta.receber.recebimento");
  }
  const auto& contas = FServico->Contas();
  txtCabecalho->setText(QStringLiteral("Contas a receber selecionadas (%1)").arg(contas.size()));
  // Read once, so that the cards of one listing are judged against the same moment.
  const QDateTime agora = amb_.Contexto->Agora();
  for (const auto& c : contas) {
    const QString tag = TagCard(*c, agora);
    // The layout still holds the stretch, so count() is 1 for the first card, 2 for the second and
    // so on, which numbers the cards from 1.
    auto* card = new TFrmCardContaReceberSelecionada(c.get(), tag, FListaContas->count());
    card->setFixedHeight(kAlturaCard);
    // The selector uses the card's own object name so that border and background stay off the
    // labels inside it. The "sobre" variant answers to the property eventFilter switches as the
    // mouse enters and leaves.
    card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #E5E7EB; }"
                                       "#%1[sobre=\"true\"] { background: #F0F2F4; }")
                            .arg(card->objectName()));
    card->installEventFilter(this);
    auto* h = new QHBoxLayout(card);
    h->setSpacing(kEspaco);
    h->setContentsMargins(8, 2, kMargemAcoes, 2);
    auto* t = Celula(tag, card, kTag, Qt::AlignCenter);
    t->setFixedHeight(25);
    t->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; font-size: 9pt; font-weight: 600;")
                         .arg(CorTagContaReceber(tag)));
    h->addWidget(t);
    h->addWidget(Celula(c->DataVencimento.date().toString(QStringLiteral("dd/MM/yyyy")), card, kVenc));
    // The customer and the description share what the fixed columns leave; a text longer than its
    // share breaks between words onto a second line, and only past that ends in "…" with the whole of
    // it as the hint (at 1024 px one line cut most names and descriptions).
    const auto textoLivre = [card](const QString& texto) {
      auto* l = new kv::shell::TRotuloElidido(card, 2);
      l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      l->SetTextoCompleto(texto);
      return l;
    };
    auto* cli = textoLivre(c->ClienteNome.isEmpty() ? QStringLiteral("Cliente não informado") : c->ClienteNome);
    if (c->ClienteNome.isEmpty()) cli->setStyleSheet(QStringLiteral("color: #808080;"));
    h->addWidget(cli, 1);
    h->addWidget(textoLivre(c->Descricao), 1);
    h->addWidget(Celula(Moeda(c->ValorOriginal), card, kValor, Qt::AlignRight | Qt::AlignVCenter));
    auto* juros = Celula(Moeda(c->ValorJurosMulta()), card, kValor, Qt::AlignRight | Qt::AlignVCenter);
    // This name and "txtValorAtualizado" below are how DefinirJurosMulta finds the two labels to
    // refresh. It uses what it finds directly, so each card must carry both names.
    juros->setObjectName(QStringLiteral("txtJurosMulta"));
    h->addWidget(juros);
    h->addWidget(Celula(Moeda(c->ValorQuitado), card, kValor, Qt::AlignRight | Qt::AlignVCenter));
    auto* atual = Celula(Moeda(c->ValorAtualizado()), card, kValor, Qt::AlignRight | Qt::AlignVCenter);
    atual->setObjectName(QStringLiteral("txtValorAtualizado"));
    h->addWidget(atual);
    auto* acoes = new QWidget(card);
    acoes->setFixedWidth(kAcoes);
    auto* ha = new QHBoxLayout(acoes);
    ha->setContentsMargins(0, 0, 0, 0);
    auto* editar = cash::BotaoIcone(QStringLiteral("bo-editar"), QColor("#1D39C4"),
                                    QStringLiteral("Clique para alterar o juros e multa"), 36, acoes);
    auto* excluir = cash::BotaoIcone(QStringLiteral("bo-excluir"), QColor("#F5222E"), QStringLiteral("Clique para excluir"), 36, acoes);
    ha->addWidget(editar);
    ha->addWidget(excluir);
    h->addWidget(acoes);
    // The button handlers copy the id and not the receivable, and the methods they call look it up
    // in the service when the tap comes.
    const QString id = c->MovimentoIdpk;
    connect(excluir, &QPushButton::clicked, this, [this, id] { ContaReceberExcluirTap(id); });
    connect(editar, &QPushButton::clicked, this, [this, id] { ContaReceberEditarJurosMultaTap(id); });
    // Inserting at count() - 1 puts the card just before the stretch, so the cards keep the order
    // of the service's list.
    FListaContas->insertWidget(FListaContas->count() - 1, card);
  }
  AjustarAlturaLista();
  rcNenhumaConta->setVisible(contas.empty());
  AtualizarTotalizadores();
  // A partial amount makes sense for one customer only. With several, the amount field is hidden,
  // the note about full settlement appears, and edtValor silently carries the whole updated total,
  // since Dados and the validation still read the amount from it.
  const bool mesmo = FServico->ContasReceberMesmoCliente;
  lyValor->setVisible(mesmo);
  txtObservacao->setVisible(!mesmo);
  if (!mesmo) edtValor->setText(Numero(FServico->TotalValorAtualizado()));
}

// Gives the list area a fixed height. Three cards make 30 + 3 × 55 + 1 = 196 px. From six cards on
// it stays at 30 + 280 + 1 = 311 px and the rest scrolls.
void TFrmContaReceberRecebimento::AjustarAlturaLista() {
  const int cards = QuantidadeCards();
  const bool rolagem = cards > kCardsSemRolagem;
  rcContas->setFixedHeight(rcTitulos->height() + (rolagem ? 280 : cards * kAlturaCard) + 1);
  auto m = rcTitulos->layout()->contentsMargins();
  // The scroll bar narrows the cards but not the title row above them, so the titles' right margin
  // grows from 4 to 20 to keep the value columns aligned.
  m.setRight(rolagem ? kMargemAcoesRolagem : kMargemAcoes);
  rcTitulos->layout()->setContentsMargins(m);
}

// Serves the hover colour of the cards and merely watches: the event goes on to the base class in
// any case, so the card still handles it normally.
bool TFrmContaReceberRecebimento::eventFilter(QObject* o, QEvent* e) {
  auto* card = qobject_cast<QWidget*>(o);
  if (card && dynamic_cast<TFrmCardContaReceberSelecionada*>(card)) {
    if (e->type() == QEvent::Enter)
      kv::shell::MudarEstilo(card, "sobre", true);
    else if (e->type() == QEvent::Leave && !card->rect().contains(card->mapFromGlobal(QCursor::pos())))
      // Leaving the card for one of its own icons is not leaving it.
      kv::shell::MudarEstilo(card, "sobre", false);
  }
  return TFrmPai::eventFilter(o, e);
}

// Opens the amount dialog with the present interest and penalty filled in. The callback keeps the
// id and DefinirJurosMulta searches again, because the receivable found here may be gone by the
// time the operator confirms.
void TFrmContaReceberRecebimento::ContaReceberEditarJurosMultaTap(const QString& idpk) {
  auto* conta = FServico->BuscarContaReceber(idpk);
  if (!conta) return;
  sale::ShowMessageValor(QStringLiteral("Informe o valor de juros e multa em reais"), true,
                         [this, idpk](const QString& texto) { DefinirJurosMulta(idpk, texto); }, nullptr,
                         Numero(conta->ValorJurosMulta()));
}

// Applies a typed interest and penalty to the receivable held by the service, then refreshes its
// card and the totals. An unreadable amount gives a warning and changes nothing; an id no longer
// in the list is ignored.
void TFrmContaReceberRecebimento::DefinirJurosMulta(const QString& idpk, const QString& texto) {
  auto* conta = FServico->BuscarContaReceber(idpk);
  if (!conta) return;
  const auto v = core::LerValorMonetario(texto.trimmed().toStdString());
  if (!v.Valido) {
    amb_.Contexto->Aviso(QString::fromStdString(v.Mensagem), "aviso", 5);
    return;
  }
  conta->JurosMultaManual = v.Valor;
  // The flag is set along with the value, even when the value is zero, so an entered 0,00 is
  // recorded as entered.
  conta->UsaJurosMultaManual = true;
  // Stops before the stretch, whose widget() is null.
  for (int i = 0; i < FListaContas->count() - 1; ++i) {
    QWidget* card = FListaContas->itemAt(i)->widget();
    if (card->property("MovimentoIdpk").toString() != idpk) continue;
    card->findChild<QLabel*>(QStringLiteral("txtJurosMulta"))->setText(Moeda(conta->ValorJurosMulta()));
    card->findChild<QLabel*>(QStringLiteral("txtValorAtualizado"))->setText(Moeda(conta->ValorAtualizado()));
  }
  AtualizarTotalizadores();
  // With the amount field hidden the receipt is for the full total, so the hidden text must follow
  // it: a total of 200,00 that gains 10,00 of interest has to become 210,00 here as well.
  if (!lyValor->isVisible()) edtValor->setText(Numero(FServico->TotalValorAtualizado()));
}

void TFrmContaReceberRecebimento::AtualizarTotalizadores() {
  const auto t = FServico->Totalizar();
  FTotais[0]->setText(QString::number(FServico->Contas().size()));
  FTotais[1]->setText(Moeda(t.Original));
  FTotais[2]->setText(Moeda(t.JurosMulta));
  FTotais[3]->setText(Moeda(t.Quitado));
  FTotais[4]->setText(Moeda(t.Atualizado));
  // Mends: "Resta" showing the whole total while an amount is typed is a wrong remainder.
  AtualizarResta();
}

// Subtracts the typed amount from the updated total: 150,00 owed and 50,00 typed gives "Resta: R$
// 100,00" or the like, and typing more than is owed gives a negative figure. It runs when the
// amount field is left and whenever the totals are refreshed, not on each keystroke.
void TFrmContaReceberRecebimento::AtualizarResta() {
  const double valor = TRecebimentoContas::ValorDoTexto(edtValor->text());
  txtResta->setText(QStringLiteral("Resta: ") + Moeda(FServico->TotalValorAtualizado() - valor));
}

// Fills the box and FFormas side by side, so that index i in one is index i in the other; anything
// that adds, skips or sorts must do so in both. An integrated method without a device to charge on
// is left out, and the tooltip then says so.
void TFrmContaReceberRecebimento::CarregarFormasPagamento() {
  // QComboBox selects the first item added to an empty box and signals it. Unblocked, the slot
  // would run here, before FFormas is complete, and choose an account nobody asked for.
  cbFormaPagamento->blockSignals(true);
  cbFormaPagamento->clear();
  FFormas.clear();
  try {
    // The hooks of amb_ are optional, so each is tested before the call. A missing one counts as
    // not blocked.
    const bool cartao = amb_.CartaoBloqueado && amb_.CartaoBloqueado();
    const bool pix = amb_.PixBloqueado && amb_.PixBloqueado();
    bool deixadas = false;
    for (const auto& f : FServico->CarregarFormasPagamento(cartao, pix)) {
      if (FormaCobraIntegrada(f.Classificacao, f.Integrada) && Dispositivo(f) == sale::TDispositivoCobranca::Nenhum) {
        deixadas = true;
        continue;
      }
      FFormas.push_back(f);
      cbFormaPagamento->addItem(f.Descricao);
    }
    cbFormaPagamento->setToolTip(deixadas ? QStringLiteral("As formas de cobrança integrada (PIX, maquininha e TEF) não estão "
                                                           "disponíveis nesta tela.")
                                          : QString());
  } catch (const std::exception& e) {
    amb_.Contexto->Registrar(e, "CarregarFormasPagamento", "frame.conta.receber.recebimento");
  }
  // Undoes the automatic selection of the first item, and has to happen before the signals are
  // released so that no slot sees it.
  cbFormaPagamento->setCurrentIndex(-1);
  cbFormaPagamento->blockSignals(false);
}

// Signals are not blocked here: the first item added is selected and its account stored, and the
// final -1 clears it again through AtualizarContaSelecionada. Calling this therefore discards the
// chosen account, so it belongs to a full reload and not to a mere refresh of the box.
void TFrmContaReceberRecebimento::CarregarContas() {
  cbConta->clear();
  try {
    for (const auto& c : FServico->CarregarContas()) cbConta->addItem(c.Descricao, c.Idpk);
  } catch (const std::exception& e) {
    amb_.Contexto->Registrar(e, "CarregarContas", "frame.conta.receber.recebimento");
  }
  cbConta->setCurrentIndex(-1);
}

// Follows the chosen method: it finds the account that goes with it and decides between the
// account field and the charge button. Both are first set back to the plain case, so changing from
// an integrated method to another leaves nothing hidden. With no method chosen the account is
// emptied.
void TFrmContaReceberRecebimento::AtualizarFormaPagamentoSelecionada() {
  const int i = cbFormaPagamento->currentIndex();
  btnCobrar->hide();
  cbConta->parentWidget()->show();
  if (i < 0 || i >= static_cast<int>(FFormas.size())) {
    FFinanceiroContaIdpkSelecionada.clear();
    PosicionarContaSelecionada();
    return;
  }
  const auto& f = FFormas[static_cast<size_t>(i)];
  const QString conta = FServico->ContaDaForma(f, amb_.ContaZiridov ? amb_.ContaZiridov() : QString(),
                                                amb_.TefAtivo && amb_.TefAtivo(), amb_.PosAtivo && amb_.PosAtivo(),
                                                amb_.ContaPos ? amb_.ContaPos() : QString());
  // An integrated method is charged before it is received, and its account comes from the method
  // or the device, so the operator gets the button in place of the account field.
  if (FormaCobraIntegrada(f.Classificacao, f.Integrada)) {
    btnCobrar->show();
    cbConta->parentWidget()->hide();
  }
  FFinanceiroContaIdpkSelecionada = conta;
  PosicionarContaSelecionada();
}

// The account is copied first because setCurrentIndex may run AtualizarContaSelecionada, which
// overwrites the field. For an account missing from the box, findData gives -1, the slot empties
// the field, and the last line puts the account back.
void TFrmContaReceberRecebimento::PosicionarContaSelecionada() {
  const QString conta = FFinanceiroContaIdpkSelecionada;
  cbConta->setCurrentIndex(conta.isEmpty() ? -1 : cbConta->findData(conta));
  // The box lists no PIX account ('P'), so the account the method set stands even when the box
  // cannot show it: a PIX receipt keeps its PIX account.
  FFinanceiroContaIdpkSelecionada = conta;
}

void TFrmContaReceberRecebimento::AtualizarContaSelecionada() {
  FFinanceiroContaIdpkSelecionada = cbConta->currentIndex() >= 0 ? cbConta->currentData().toString() : QString();
}

// Gathers the form into one value for validation, posting and the charge. With no method chosen,
// the method's three fields keep their defaults.
TDadosRecebimento TFrmContaReceberRecebimento::Dados() const {
  TDadosRecebimento d;
  d.DataQuitacao = dtQuitacao->date();
  d.Descricao = edtDescricao->text();
  const int i = cbFormaPagamento->currentIndex();
  if (i >= 0 && i < static_cast<int>(FFormas.size())) {
    d.FormaPagamentoIdpk = FFormas[static_cast<size_t>(i)].Idpk;
    d.Classificacao = FFormas[static_cast<size_t>(i)].Classificacao;
    d.Integrada = FFormas[static_cast<size_t>(i)].Integrada;
  }
  d.FinanceiroContaIdpk = FFinanceiroContaIdpkSelecionada;
  // After a paid charge the account reported by the device wins over the one chosen on screen,
  // even when cbConta does not list it.
  if (FCobrancaPaga && !FContaCobrada.isEmpty()) d.FinanceiroContaIdpk = FContaCobrada;
  d.ValorTexto = edtValor->text();
  // isVisible() also looks at the parents, so this is false whenever lyValor is hidden, whatever
  // the button's own state.
  d.CobrancaVisivel = btnCobrar->isVisible();
  d.CobrancaRecebida = FCobrancaPaga;
  d.ValorCobrado = FValorCobrado;
  return d;
}

void TFrmContaReceberRecebimento::BtnVoltarTap() { sale::VoltarRota("ROUTE/CONTASRECEBER", kv::shell::Json()); }

// Takes the receivable out of the selection and reloads in the same order as FrameEnter. Amount,
// method and account are dropped with it, since the total and perhaps the customer have changed.
// If the service fails, the screen stays as it was.
void TFrmContaReceberRecebimento::ContaReceberExcluirTap(const QString& idpk) {
  try {
    FServico->Desmarcar(idpk);
  } catch (const std::exception& e) {
    amb_.Contexto->Registrar(e, "ContaReceberExcluirTap", "frame.conta.receber.recebimento");
    return;
  }
  LimparCampos();
  ListarContasSelecionadas();
  CarregarFormasPagamento();
  CarregarContas();
}

void TFrmContaReceberRecebimento::btnReceberTap() {
  auto& ctx = *amb_.Contexto;
  // A posted receipt is recognised before any other check, so a second tap on the button continues
  // with the NFC-e or the finished screen and does not post the money twice.
  if (FRecebido) {
    // Posted already: its NFC-e is still to be made, or (given up for want of charge data) the
    // finished receipt follows.
    if (EmitirNfceRecebimento)
      IniciarEmissaoNfceRecebimento();
    else
      AbrirFinalizada();
    return;
  }
  if (FServico->Contas().empty()) {
    ctx.Aviso(QStringLiteral("Nenhuma conta a receber selecionada!"), "aviso", 5);
    BtnVoltarTap();
    return;
  }
  // The open cash drawer is required only when the setting is "S". Without one the opening
  // function is offered and this tap ends; the operator taps again once the drawer is open.
  if (ctx.GetValueByProperty(QStringLiteral("controlar_caixa")) == QStringLiteral("S") &&
      (!amb_.Caixa || !amb_.Caixa->ExisteCaixaAberto())) {
    ctx.Aviso(QStringLiteral("Nenhum caixa aberto, é necessário abrir um caixa para fazer recebimento de conta!"), "aviso", 5);
    if (amb_.Caixa) amb_.Caixa->AbrirFuncoesCaixa(QString(), sale::TFuncaoCaixa::fcAbertura, nullptr, QString());
    return;
  }
  // The form is read once, so the values validated are the very ones posted and reported.
  const TDadosRecebimento d = Dados();
  const QString erro = FServico->Validar(d);
  if (!erro.isEmpty()) {
    ctx.Aviso(erro, "aviso", 5);
    // The field to focus is recognised by words in the message, tested in this order: a text
    // containing "valor" goes to the amount even if it also mentions "forma". Rewording the
    // messages of Validar can therefore move the focus.
    if (erro.contains(QStringLiteral("valor"))) {
      edtValor->setFocus();
      edtValor->selectAll();
    } else if (erro.contains(QStringLiteral("conta!"))) {
      cbConta->setFocus();
    } else if (erro.contains(QStringLiteral("forma"))) {
      cbFormaPagamento->setFocus();
    }
    return;
  }
  QStringList recebidas;
  try {
    // The service's own exceptions carry a text for the operator and are shown as they are; the
    // general handler comes last, adds its own wording and logs the error. Each handler returns,
    // so FRecebido is set only after a successful posting.
    recebidas = FServico->Receber(d);
  } catch (const EContasAlteradas& e) {
    ctx.Aviso(QString::fromUtf8(e.what()), "aviso", 8);
    // The receivables on screen no longer match the stored ones, so they are read again and the
    // operator decides on the new figures.
    ListarContasSelecionadas();
    return;
  } catch (const ERecebimentoConta& e) {
    ctx.Aviso(QString::fromUtf8(e.what()), "aviso", 5);
    return;
  } catch (const sale::ELancamentoCaixa& e) {
    ctx.Aviso(e.Texto, e.Tipo, e.Segundos);
    return;
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível receber a(s) conta(s)!\r\n\r\n") +
                  QString::fromStdString(core::MensagemOperador(e)),
              "erro", 8);
    ctx.Registrar(e, "ReceberConta", "frame.conta.receber.recebimento");
    return;
  }
  kv::shell::Json p = kv::shell::Json::object();
  p["cliente_idpk"] = FServico->ClienteIdpk.toStdString();
  p["data_quitacao"] = d.DataQuitacao.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  p["forma_pagamento"] = cbFormaPagamento->currentText().toStdString();
  p["conta"] = cbConta->currentText().toStdString();
  p["descricao"] = d.Descricao.toStdString();
  p["valor_recebido"] = TRecebimentoContas::ValorInformado(d);
  // Interest and penalty go as the formatted text of the total box, unlike valor_recebido, which
  // goes as the number the service works out.
  p["juros_multa"] = FTotais[2]->text().toStdString();
  p["cobranca_idpk"] = FCobrancaIntegrada ? FCobrancaIntegrada->CobrancaIdpk.toStdString() : "";
  p["cobranca_tipo"] = FCobrancaIntegrada ? FCobrancaIntegrada->TipoCobranca.toStdString() : "";
  p["contas_recebidas"] = GerarJsonContasRecebidas(recebidas);
  // Stored before the NFC-e starts: if none is issued, the next tap finds the result here and
  // carries on from this point.
  FRecebido = p;
  if (EmitirNfceRecebimento)
    IniciarEmissaoNfceRecebimento();
  else
    AbrirFinalizada();
}

kv::shell::Json TFrmContaReceberRecebimento::GerarJsonContasRecebidas(const QStringList& recebidas) {
  kv::shell::Json arr = kv::shell::Json::array();
  for (const QString& r : recebidas) arr.push_back(r.toStdString());
  return arr;
}

void TFrmContaReceberRecebimento::FecharFrameEmissaoNfce(const QString& nfceIdpk) {
  // No NFC-e made: the screen stays charged and "Finalizar" starts it again.
  if (!nfceIdpk.trimmed().isEmpty()) AbrirFinalizada();
}

// Copies the result out and empties FRecebido before opening the route, so one posting opens the
// finished screen once; a further call returns at the first line.
void TFrmContaReceberRecebimento::AbrirFinalizada() {
  if (!FRecebido) return;
  const kv::shell::Json p = *FRecebido;
  FRecebido.reset();
  sale::AbrirRotaTela("ROUTE/CONTARECEBERFINALIZADA", p);
}

// ---------------------------------------------------------------------------------------------
// Integrated charge and receipt NFC-e
// ---------------------------------------------------------------------------------------------

sale::TDispositivoCobranca TFrmContaReceberRecebimento::Dispositivo(const TFormaRecebimento& f) const {
  if (!FormaCobraIntegrada(f.Classificacao, f.Integrada)) return sale::TDispositivoCobranca::Nenhum;
  sale::TContasPagamento contas;
  contas.TefAtivo = amb_.TefAtivo && amb_.TefAtivo();
  contas.PosAtivo = amb_.PosAtivo && amb_.PosAtivo();
  contas.BancoPos = amb_.BancoPos ? amb_.BancoPos() : QString();
  const int c = f.Classificacao;
  if (c == 17) return sale::DispositivoCobranca(c, contas, false);
  if (c != 3 && c != 4 && c != 7 && c != 10) return sale::TDispositivoCobranca::Nenhum;
  // A card charge goes by the "usa_tef" setting: the TEF terminal (or the question, when a card
  // machine is chosen too), else the card machine.
  if (amb_.Contexto->GetValueByProperty(QStringLiteral("usa_tef")) == QLatin1String("S"))
    return contas.BancoPos.trimmed().isEmpty() ? sale::TDispositivoCobranca::Tef : sale::TDispositivoCobranca::PerguntarTefPos;
  return sale::TDispositivoCobranca::Pos;
}

// Checks the amount, method, account and connection, then opens the charge on the device for the
// method. It only starts the charge; the outcome comes back later through one of the
// FecharFrameCobranca methods. FCobrancaAberta refuses a second charge while one is open.
void TFrmContaReceberRecebimento::GerarCobrancaIntegrada() {
  auto& ctx = *amb_.Contexto;
  if (FCobrancaAberta) return;
  const double valor = TRecebimentoContas::ValorDoTexto(edtValor->text());
  // Amounts are compared in whole cents, here and against the total below, so that tiny
  // differences in the doubles do not decide.
  if (core::ParaCentavos(valor) <= 0) {
    ctx.Aviso(QStringLiteral("Obrigatório informar um valor para gerar a cobrança!"), "aviso", 5);
    edtValor->setFocus();
    edtValor->selectAll();
    return;
  }
  const int i = cbFormaPagamento->currentIndex();
  if (i < 0 || i >= static_cast<int>(FFormas.size())) {
    ctx.Aviso(QStringLiteral("Obrigatório informar uma forma de pagamento!"), "aviso", 5);
    cbFormaPagamento->setFocus();
    return;
  }
  const TFormaRecebimento f = FFormas[static_cast<size_t>(i)];
  const int c = f.Classificacao;
  const bool cartao = c == 3 || c == 4 || c == 7 || c == 10;
  const QString conta = Dados().FinanceiroContaIdpk;
  // A card needs no account beforehand, because the device can report its own when the charge
  // closes. Other methods must have one to be charged to.
  if (!cartao && conta.trimmed().isEmpty()) {
    ctx.Aviso(QStringLiteral("Obrigatório informar uma conta para geração de cobrança!"), "aviso", 5);
    cbConta->setFocus();
    return;
  }
  // Charging more than is owed would take money the receipt then cannot post.
  if (core::ParaCentavos(valor) > core::ParaCentavos(FServico->TotalValorAtualizado())) {
    ctx.Aviso(QStringLiteral("Não é permitido informar o valor a receber maior que o total a receber!"), "aviso", 5);
    edtValor->setFocus();
    edtValor->selectAll();
    return;
  }
  // Without a TemInternet hook the connection is taken as present and the charge goes ahead.
  if (amb_.TemInternet && !amb_.TemInternet()) {
    ctx.Aviso(QStringLiteral("Não é possível gerar cobrança POS/PIX sem conexão com a internet!"), "aviso", 5);
    return;
  }
  // The button's text marks a charge already paid; at RECEBIDO nothing more is charged.
  if (btnCobrar->text() != QStringLiteral("COBRAR")) return;

  sale::TPedidoCobranca p;
  p.Origem = QStringLiteral("conta_receber");
  p.OrigemIdpk = FServico->ContaReceberIdpk;  // empty with several receivables
  p.FormaPgtoIdpk = f.Idpk;
  p.ContaIdpk = conta;
  p.Valor = valor;
  p.Classificacao = c;
  auto& hooks = sale::CobrancasIntegradas();
  // The device's answer may arrive after this screen is destroyed. The QPointer is then null and
  // the callback stops before touching any member.
  QPointer<TFrmContaReceberRecebimento> self(this);
  using TFechar = void (TFrmContaReceberRecebimento::*)(const sale::TResultadoCobranca&);
  // Opens the charge and sends its result to the given closing method. The open mark is set before
  // the hook is called, so a hook that answers at once still leaves it cleared. Without a hook
  // nothing opens and no mark is set.
  auto abrir = [this, self](const sale::TAbrirCobranca& hook, TFechar fechar, const sale::TPedidoCobranca& pedido) {
    if (!hook) return;
    FCobrancaAberta = true;
    hook(this, pedido, [self, fechar](const sale::TResultadoCobranca& r) {
      if (!self) return;
      self->FCobrancaAberta = false;
      (self.data()->*fechar)(r);
    });
  };
  auto escolher = [&](const char* texto, const char* a, const char* b) {
    // A missing Escolher hook gives 0, which counts as any other outcome below: the card machine
    // in the first question, the screen in the second.
    return hooks.Escolher ? hooks.Escolher(this, QString::fromUtf8(texto), QString::fromUtf8(a), QString::fromUtf8(b))
                          : 0;
  };
  switch (Dispositivo(f)) {
    case sale::TDispositivoCobranca::Tef: abrir(hooks.Tef, &TFrmContaReceberRecebimento::FecharFrameCobrancaTef, p); return;
    case sale::TDispositivoCobranca::Pos: abrir(hooks.Pos, &TFrmContaReceberRecebimento::FecharFrameCobrancaPos, p); return;
    case sale::TDispositivoCobranca::Pix: abrir(hooks.Pix, &TFrmContaReceberRecebimento::FecharFrameCobrancaPix, p); return;
    case sale::TDispositivoCobranca::PerguntarTefPos: {
      // "TEF" takes the terminal; any other outcome, closing the dialog too, the card machine.
      const int r = escolher(sale::kPerguntaTefPos, "TEF", "POS");
      // A question closed by the program's close (a stop signal) takes no device.
      if (!self || kv::core::TransferenciasEncerradas()) return;
      if (r == 1)
        abrir(hooks.Tef, &TFrmContaReceberRecebimento::FecharFrameCobrancaTef, p);
      else
        abrir(hooks.Pos, &TFrmContaReceberRecebimento::FecharFrameCobrancaPos, p);
      return;
    }
    case sale::TDispositivoCobranca::PerguntarTelaPos: {
      // "POS" takes the card machine (which picks its own account); any other outcome the screen.
      const int r = escolher(sale::kPerguntaTelaPos, "TELA", "POS");
      if (!self || kv::core::TransferenciasEncerradas()) return;
      if (r == 2) {
        // A copy is changed so that the account is cleared for the card machine alone; the
        // screen's request keeps the one in p.
        sale::TPedidoCobranca pos = p;
        pos.ContaIdpk.clear();
        abrir(hooks.Pos, &TFrmContaReceberRecebimento::FecharFrameCobrancaPos, pos);
      } else {
        abrir(hooks.Pix, &TFrmContaReceberRecebimento::FecharFrameCobrancaPix, p);
      }
      return;
    }
    case sale::TDispositivoCobranca::Nenhum: return;
  }
}

// Switches the whole screen between "to be charged" and "paid". Once paid, the fields are locked
// and Cancel is hidden, so that what gets posted matches what was charged and the operator goes on
// to "Finalizar".
void TFrmContaReceberRecebimento::AtualizarTelaCobranca(bool paga) {
  FCobrancaPaga = paga;
  btnCobrar->setText(paga ? QStringLiteral("RECEBIDO") : QStringLiteral("COBRAR"));
  // Charged, the button turns green: the operator sees at a glance that the money is in.
  btnCobrar->setProperty("estilo", paga ? QStringLiteral("BtnVerde") : QStringLiteral("BtnPrincipal"));
  // Qt does not reapply a style sheet by itself when a dynamic property changes; taking the style
  // off and putting it back makes the new "estilo" show.
  btnCobrar->style()->unpolish(btnCobrar);
  btnCobrar->style()->polish(btnCobrar);
  // Disabling vsContas disables the icons on the cards too, so no receivable can be removed or
  // given other interest after the money is in.
  for (QWidget* w : std::initializer_list<QWidget*>{cbFormaPagamento, cbConta, edtValor, dtQuitacao, vsContas, edtDescricao})
    w->setEnabled(!paga);
  btnCancelar->setVisible(!paga);
  btnReceber->setText(paga ? QStringLiteral("Finalizar") : QStringLiteral("Receber"));
}

void TFrmContaReceberRecebimento::PreencherCobrancaIntegrada(const QString& tipoIntegracao, const QString& tipoCobranca,
                                                             const QString& cobrancaIdpk, const QString& formaPgtoIdpk,
                                                             const QString& contaIdpk, double valorRecebido) {
  // The record is replaced as a whole, so nothing from an earlier charge remains in it.
  // IniciarEmissaoNfceRecebimento passes it on, and btnReceberTap reads its id and type.
  if (!FCobrancaIntegrada) FCobrancaIntegrada.emplace();
  *FCobrancaIntegrada = TCobrancaIntegrada{tipoIntegracao, tipoCobranca, cobrancaIdpk, formaPgtoIdpk, contaIdpk,
                                           valorRecebido};
}

void TFrmContaReceberRecebimento::FecharFrameCobrancaPix(const sale::TResultadoCobranca& r) {
  FecharCobranca(QStringLiteral("ziridov"), r);
}

void TFrmContaReceberRecebimento::FecharFrameCobrancaPos(const sale::TResultadoCobranca& r) {
  FecharCobranca(QStringLiteral("pos"), r);
}

void TFrmContaReceberRecebimento::FecharFrameCobrancaTef(const sale::TResultadoCobranca& r) {
  FecharCobranca(QStringLiteral("tef"), r);
}

// Common end of the three kinds of charge. An unpaid one returns the screen to "COBRAR" for
// another try. A paid one fixes account and amount, locks the screen, records the charge and,
// where it applies, asks about the NFC-e. Posting still waits for the operator to tap "Finalizar".
void TFrmContaReceberRecebimento::FecharCobranca(const QString& tipoIntegracao, const sale::TResultadoCobranca& r) {
  if (!r.Paga) {
    AtualizarTelaCobranca(false);
    return;
  }
  // The machine's (or TEF's) own account becomes the receipt's.
  if (tipoIntegracao != QStringLiteral("ziridov") && !r.ContaIdpk.trimmed().isEmpty()) {
    // Kept in a field of its own because the box may not list this account; selecting it in
    // cbConta below is for display and works only when it is found there.
    FContaCobrada = r.ContaIdpk;
    const int k = cbConta->findData(r.ContaIdpk);
    if (k >= 0) cbConta->setCurrentIndex(k);
  }
  // The amount the device reports is preferred; if it reports zero, the typed amount counts as
  // charged.
  FValorCobrado = r.Valor > 0 ? r.Valor : TRecebimentoContas::ValorDoTexto(edtValor->text());
  // Read while FCobrancaPaga is still false, so d holds the account chosen on screen. That is why
  // the call below chooses between it and FContaCobrada itself.
  const TDadosRecebimento d = Dados();
  AtualizarTelaCobranca(true);
  PreencherCobrancaIntegrada(tipoIntegracao, tipoIntegracao == QStringLiteral("ziridov") ? QStringLiteral("pix") : r.Tipo,
                             r.Idpk, d.FormaPagamentoIdpk, FContaCobrada.isEmpty() ? d.FinanceiroContaIdpk : FContaCobrada,
                             FValorCobrado);
  const QString uf = amb_.Uf ? amb_.Uf().trimmed().toUpper() : QString();
  // The question appears only for the state "RS" and with an issuing hook present; otherwise the
  // receipt goes on without an NFC-e.
  if (uf != QStringLiteral("RS") || !amb_.EmitirNfceRecebimento) {
    EmitirNfceRecebimento = false;
    return;
  }
  const QString texto =
      QStringLiteral("De acordo com o DECRETO Nº 56.670, DE 26 DE SETEMBRO DE 2022, ao realizar um recebimento com a "
                     "forma de pagamento cartão ou PIX, deve ser emitido uma NFC-e do recebimento, informando os dados "
                     "de autorização.\r\n\r\nDeseja emitir a NFC-e de recebimento?");
  // The answer can come after the screen is gone, so it is written through the guarded pointer. It
  // merely sets the flag that btnReceberTap reads after posting.
  QPointer<TFrmContaReceberRecebimento> self(this);
  auto resposta = [self](bool sim) {
    if (self) self->EmitirNfceRecebimento = sim;
  };
  if (amb_.Perguntar)
    amb_.Perguntar(texto, resposta);
  else
    kv::shell::MyShowMessage(texto, [resposta] { resposta(true); }, [resposta] { resposta(false); });
}

// Runs after the receipt is posted, so a failure here undoes nothing. Without charge data or hook
// it switches the flag off, and the next tap on "Finalizar" then goes to the finished screen.
void TFrmContaReceberRecebimento::IniciarEmissaoNfceRecebimento() {
  if (!FCobrancaIntegrada || !amb_.EmitirNfceRecebimento) {
    EmitirNfceRecebimento = false;
    amb_.Contexto->Aviso(
        QStringLiteral("Não foi possível emitir a NFC-e do recebimento: dados da cobrança não encontrados."), "erro", 8);
    // The screen stays where it is; the receipt is posted and "Finalizar" leads on without the NFC-e.
    return;
  }
  QPointer<TFrmContaReceberRecebimento> self(this);
  // FecharFrameEmissaoNfce gets the id of the NFC-e made; a blank one leaves FRecebido in place,
  // so the issue can be tried again.
  amb_.EmitirNfceRecebimento(this, *FCobrancaIntegrada, [self](const QString& nfce) {
    if (self) self->FecharFrameEmissaoNfce(nfce);
  });
}

}  // namespace kv::backoffice
