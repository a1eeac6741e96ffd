/*
 * Looks up a product from a scanned or typed term and shows its name, price, stock and photo.
 * Enter and the search button both lead to BuscarProduto, which ends in ExibirProduto: at once for
 * a single match, through the picker's callback for several. FProdutoBusca is set while a picker
 * is open; it holds back the focus timer and the way back, so each path that ends the picker must
 * clear it. Callbacks that can outlive the screen hold a QPointer and test it first.
 */
#include "backoffice/screens/frm_preco_consulta.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmPrecoConsulta = "frame.preco.consulta";

// Adds a caption with a large value label under it to destino and returns only the value label,
// the one whose text changes later.
QLabel* Valor(const QString& rotulo, QWidget* pai, QVBoxLayout* destino) {
  auto* r = new QLabel(rotulo, pai);
  r->setStyleSheet(QStringLiteral("color:#6B7280;font-weight:bold;"));
  destino->addWidget(r);
  auto* v = new QLabel(pai);
  v->setWordWrap(true);
  v->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;"));
  destino->addWidget(v);
  return v;
}

}  // namespace

// amb_.Contexto is dereferenced here, so it must be set and must outlive the screen. ctx_ reads
// amb_, not the moved-from amb, which works because amb_ is declared, and so initialised, first.
TFrmPrecoConsulta::TFrmPrecoConsulta(TAmbientePrecoConsulta amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)), ctx_(*amb_.Contexto) {
  setObjectName(QStringLiteral("FrmPrecoConsulta"));
  setStyleSheet(cash::EstiloCaixa());
  auto* raiz = Conteudo();
  auto* cab = new QHBoxLayout;
  cab->addWidget(cash::Rotulo(QStringLiteral("Consulta de preço"), "tituloCaixa", Cartao()), 1);
  btnVoltar = cash::Botao(QStringLiteral("Voltar"), "btnBrancoCaixa", Cartao());
  btnVoltar->setMinimumHeight(44);
  cab->addWidget(btnVoltar);
  raiz->addLayout(cab);
  auto* busca = new QHBoxLayout;
  edtBuscar = new QLineEdit(Cartao());
  edtBuscar->setPlaceholderText(QStringLiteral("Busque pelo código de barras ou nome ou código interno do produto"));
  edtBuscar->setMinimumHeight(52);
  kv::shell::DicaInteira(edtBuscar);  // whole, over two lines, where the field is narrower than it
  edtBuscar->setMaxLength(100);
  busca->addWidget(edtBuscar, 1);
  btnBuscar = cash::BotaoIcone(QStringLiteral("bo-buscar"), QColor(0x00, 0xAC, 0xFA), QStringLiteral("Buscar"), 52, Cartao());
  busca->addWidget(btnBuscar);
  raiz->addLayout(busca);
  auto* painel = new QHBoxLayout;
  auto* foto = new QVBoxLayout;
  auto* rf = new QLabel(QStringLiteral("FOTO"), Cartao());
  rf->setStyleSheet(QStringLiteral("color:#6B7280;font-weight:bold;"));
  foto->addWidget(rf);
  imgFotoProduto = new QLabel(Cartao());
  imgFotoProduto->setFixedSize(240, 240);
  imgFotoProduto->setAlignment(Qt::AlignCenter);
  imgFotoProduto->setStyleSheet(QStringLiteral("border:1px solid #E5E7EB;border-radius:8px;"));
  foto->addWidget(imgFotoProduto);
  foto->addStretch(1);
  painel->addLayout(foto);
  auto* dados = new QVBoxLayout;
  txtNomeProduto = Valor(QStringLiteral("NOME"), Cartao(), dados);
  txtPrecoProduto = Valor(QStringLiteral("PREÇO"), Cartao(), dados);
  txtEstoqueProduto = Valor(QStringLiteral("ESTOQUE"), Cartao(), dados);
  dados->addStretch(1);
  painel->addLayout(dados, 1);
  raiz->addLayout(painel, 1);

  connect(edtBuscar, &QLineEdit::returnPressed, this, [this] { edtBuscarKeyDown(); });
  connect(btnBuscar, &QPushButton::clicked, this, [this] { btnBuscarTap(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarTap(); });
  actAtalhosConsultaPreco = new QActionGroup(this);
  actAtalhosConsultaPreco->setObjectName(QStringLiteral("actAtalhosConsultaPreco"));
  ActFechar = new QAction(this);
  ActFechar->setObjectName(QStringLiteral("ActFechar"));
  ActFechar->setShortcut(Qt::Key_Escape);
  ActFechar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actAtalhosConsultaPreco->addAction(ActFechar);
  // Esc goes through the button's own click, so both ways back meet the picker test in
  // btnVoltarTap.
  connect(ActFechar, &QAction::triggered, btnVoltar, &QPushButton::click);
  addAction(ActFechar);
  Resetar(QStringLiteral("NENHUM PRODUTO BUSCADO!"));
}

// Red marks the text as a message and not a product name; ExibirProduto paints it black again.
// Replacing the name also makes a photo still loading for the last product fail the name test
// there and be dropped.
void TFrmPrecoConsulta::Resetar(const QString& nome) {
  txtNomeProduto->setText(nome);
  txtNomeProduto->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;color:#DC2626;"));
  txtPrecoProduto->setText(Moeda(0));
  txtEstoqueProduto->setText(Numero(0));
  imgFotoProduto->clear();
}

void TFrmPrecoConsulta::SetParams(const kv::shell::Json& params) {
  FAcao = params.is_object() ? QString::fromStdString(params.value("acao", std::string())) : QString();
  if (FAcao == QLatin1String("consulta_preco")) {
    edtBuscar->clear();
    Resetar(QStringLiteral("NENHUM PRODUTO BUSCADO!"));
  }
}

void TFrmPrecoConsulta::FrameEnter() {
  if (FPrimeiraEntrada) {
    FPrimeiraEntrada = false;
    // The new label is built from the button's current text, so this runs on the first entry
    // alone; a second pass would start from a label that was already treated.
    btnVoltar->setText(sale::ComAtalho(btnVoltar->text(), amb_.AtalhoVoltar.toStdString()));
  }
  FocarCampoBusca();
}

void TFrmPrecoConsulta::FocarCampoBusca() {
  // After 10 ms, and only while no picker is open: taken at once, the focus left a picker just opened
  // (it is not modal) and the scanner's and arrows' keys went to the field behind it.
  QPointer<TFrmPrecoConsulta> self(this);
  QTimer::singleShot(10, this, [self] {
    if (!self || self->FProdutoBusca) return;
    self->edtBuscar->setFocus();
    self->edtBuscar->selectAll();
  });
}

void TFrmPrecoConsulta::edtBuscarKeyDown() {
  // A disabled field takes no second Enter during the search, but Qt also takes the focus from a
  // disabled widget, so FocarCampoBusca has to give it back. If a picker was opened, the timer
  // leaves the focus alone.
  edtBuscar->setEnabled(false);
  if (!edtBuscar->text().isEmpty()) BuscarProduto(edtBuscar->text());
  edtBuscar->setEnabled(true);
  FocarCampoBusca();
}

void TFrmPrecoConsulta::btnBuscarTap() {
  if (!kv::shell::ComponentClick(btnBuscar, 100)) return;
  btnBuscar->setEnabled(false);
  if (!edtBuscar->text().isEmpty()) BuscarProduto(edtBuscar->text());
  btnBuscar->setEnabled(true);
}

void TFrmPrecoConsulta::btnVoltarTap() {
  // The button is not in the action group, so DesabilitarAcoes does not stop it; this test does.
  if (!FProdutoBusca) sale::VoltarRota("ROUTE/VENDAPDV", kv::shell::Json::object());
}

// No match, or several with no AbrirSeletor set, goes to ExibirProduto with an empty id and so to
// the not-found state. The picker gets the text as typed, not the code derived from it.
void TFrmPrecoConsulta::BuscarProduto(const QString& digitado) {
  const QString codigo = CodigoConsultaPreco(digitado, ctx_.GetValueByProperty(QStringLiteral("tamanho_codigo_balanca")).toInt());
  std::vector<QString> ids;
  try {
    // The price check matches the whole term, whatever the keyword setting of the lists.
    ids = BuscarProdutoConsulta(ctx_, ctx_.Sessao.EmpresaAbertaIdpk, codigo, false);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível consultar o produto."), "erro", 5);
    ctx_.Registrar(e, "BuscarProduto", kUnidadeFrmPrecoConsulta);
    return;
  }
  if (ids.size() == 1) return ExibirProduto(ids.front());
  if (ids.empty() || !amb_.AbrirSeletor) return ExibirProduto(QString());
  DesabilitarAcoes();
  // Set before the picker is called, because its callback may run from then on and
  // ProdutoSelecionado shows a choice only while the flag is set.
  FProdutoBusca = true;
  QPointer<TFrmPrecoConsulta> self(this);
  try {
    amb_.AbrirSeletor(this, digitado, [self](const QString& id) {
      if (self) self->ProdutoSelecionado(id);
    });
  } catch (const std::exception& e) {
    // A picker that failed to open may never call back, so the flag is cleared here; left set, it
    // would block Voltar and the focus timer.
    FProdutoBusca = false;
    HabilitarAcoes();
    ctx_.Registrar(e, "AbrirSelecaoProdutos", kUnidadeFrmPrecoConsulta);
  }
}

void TFrmPrecoConsulta::ProdutoSelecionado(const QString& produtoIdpk) {
  if (FProdutoBusca) ExibirProduto(produtoIdpk);
  FProdutoBusca = false;
  HabilitarAcoes();
}

void TFrmPrecoConsulta::DesabilitarAcoes() { actAtalhosConsultaPreco->setEnabled(false); }

void TFrmPrecoConsulta::HabilitarAcoes() { actAtalhosConsultaPreco->setEnabled(true); }

void TFrmPrecoConsulta::ExibirProduto(const QString& idpk) {
  TProdutoConsulta p;
  try {
    // An empty id skips the query and leaves p as constructed. A query that throws does the same
    // after the warning, so both end in the not-found state.
    if (!idpk.trimmed().isEmpty()) p = ProdutoConsulta(ctx_, idpk);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível consultar o produto."), "erro", 5);
    ctx_.Registrar(e, "ExibirProduto", kUnidadeFrmPrecoConsulta);
  }
  if (!p.Encontrado) return Resetar(QStringLiteral("PRODUTO NÃO ENCONTRADO!"));
  txtNomeProduto->setText(p.Nome);
  txtNomeProduto->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;color:#000000;"));
  txtPrecoProduto->setText(Moeda(p.Preco));
  txtEstoqueProduto->setText(Numero(p.Estoque));
  imgFotoProduto->clear();
  if (!p.Foto.trimmed().isEmpty() && amb_.CarregarFoto) {
    QPointer<TFrmPrecoConsulta> self(this);
    const QString nome = p.Nome;
    amb_.CarregarFoto(p.Foto, [self, nome](const QString& arquivo) {
      // The result tells the loader whether the file was usable: true when the photo is set or no
      // longer wanted, false when Qt cannot read it as an image.
      if (!self || self->txtNomeProduto->text() != nome) return true;  // another product is shown now
      QPixmap px(arquivo);
      if (px.isNull()) return false;
      // Fitted into the 240 x 240 label with its proportions kept: an 800 x 400 photo becomes 240
      // x 120.
      self->imgFotoProduto->setPixmap(px.scaled(self->imgFotoProduto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
      return true;
    });
  }
  edtBuscar->clear();
}

QString TFrmPrecoConsulta::Nome() const { return txtNomeProduto->text(); }
QString TFrmPrecoConsulta::Preco() const { return txtPrecoProduto->text(); }
QString TFrmPrecoConsulta::Estoque() const { return txtEstoqueProduto->text(); }

}  // namespace kv::backoffice
