#include "backoffice/screens/frm_gerencial.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmGerencial = "frame.gerencial";

QString Moeda(long long centavos) {
  return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", static_cast<double>(centavos) / 100.0));
}

}  // namespace

TFrmFiltroGerencial::TFrmFiltroGerencial(QWidget* owner, sale::ContextoVenda& ctx, const QDate& hoje)
    : TFrmFiltroValores(owner, QStringLiteral("TFrmFiltroGerencial")), ctx_(ctx), FHoje(hoje) {
  cbbVendedor = new QComboBox(this);
  AdicionarCampo(QStringLiteral("Vendedor"), cbbVendedor);
  AdicionarLinha(CriarPeriodo(this, QStringLiteral("Período da venda:"), QStringLiteral("Até:"), &DeData, &AteData));
  CarregarVendedores();
  Carregar();
}

void TFrmFiltroGerencial::CarregarVendedores() { CarregarComboVendedores(cbbVendedor, ctx_, "frame.filtro.gerencial"); }

JsonValores TFrmFiltroGerencial::LerControles() const {
  TFiltroGerencialValores f;
  if (cbbVendedor->currentIndex() > 0) {
    f.VendedorIdpk = cbbVendedor->currentData().toString();
    f.VendedorNome = cbbVendedor->currentText();
  }
  f.De = DeData->date();
  f.Ate = AteData->date();
  return f.ParaJson();
}

void TFrmFiltroGerencial::Mostrar(const JsonValores& v) {
  const TFiltroGerencialValores f = TFiltroGerencialValores::DeJson(v, FHoje);
  cbbVendedor->setCurrentIndex(f.VendedorIdpk.isEmpty() ? 0 : std::max(0, cbbVendedor->findData(f.VendedorIdpk)));
  DeData->setDate(f.De);
  AteData->setDate(f.Ate);
}

JsonValores TFrmFiltroGerencial::Padrao() const {
  TFiltroGerencialValores f;
  f.De = f.Ate = FHoje;
  return f.ParaJson();
}

JsonValores TFrmFiltroGerencial::Salvaveis(const JsonValores& v) const {
  JsonValores r = v;
  r.erase("deData");
  r.erase("ateData");
  return r;
}

TFrmGerencial::TFrmGerencial(TAmbienteGerencial amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)), ctx_(*amb_.Contexto) {
  setObjectName(QStringLiteral("FrmGerencial"));
  setStyleSheet(cash::EstiloCaixa());
  auto* raiz = Conteudo();
  auto* cab = new QHBoxLayout;
  rcBtnEstatistica = cash::Botao(QStringLiteral("Estatísticas"), "btnBrancoCaixa", Cartao());
  rcBtnEstatistica->setStyleSheet(QStringLiteral("color:#00ACFA;border:none;border-bottom:3px solid #00ACFA;"));
  rcBtnRelVendas = cash::Botao(QStringLiteral("Relatório de vendas"), "btnBrancoCaixa", Cartao());
  rcBtnRelVendas->setEnabled(false);
  rcBtnRelVendas->setToolTip(QStringLiteral("Os relatórios de vendas ainda não estão disponíveis nesta tela."));
  rcBtnEstatistica->setMinimumHeight(44);
  rcBtnRelVendas->setMinimumHeight(44);
  cab->addWidget(rcBtnEstatistica);
  cab->addWidget(rcBtnRelVendas);
  cab->addStretch(1);
  btnFiltro = new QPushButton(kv::shell::Icone(QStringLiteral("bo-filtro")), QStringLiteral("Filtros"), Cartao());
  btnFiltro->setObjectName(QStringLiteral("btnBrancoCaixa"));
  btnFiltro->setMinimumHeight(44);
  cab->addWidget(btnFiltro);
  raiz->addLayout(cab);
  auto* titulo = new QHBoxLayout;
  titulo->addWidget(cash::Rotulo(QStringLiteral("Estatísticas do dia"), "tituloCaixa", Cartao()));
  txtDataEstatistica = cash::Rotulo(QString(), "subtituloCaixa", Cartao());
  titulo->addWidget(txtDataEstatistica, 1);
  raiz->addLayout(titulo);
  auto* grade = new QGridLayout;
  const auto bloco = [&](int coluna, const char* rotulo, const char* cor) {
    auto* f = new QFrame(Cartao());
    f->setObjectName(QStringLiteral("blocoGerencial"));
    f->setStyleSheet(QStringLiteral("#blocoGerencial{background:#FFFFFF;border:1px solid #E5E7EB;border-radius:8px;}"));
    auto* v = new QVBoxLayout(f);
    v->addWidget(new QLabel(QString::fromUtf8(rotulo), f));
    auto* valor = new QLabel(f);
    valor->setStyleSheet(QStringLiteral("font-size:16pt;font-weight:bold;color:%1;").arg(QLatin1String(cor)));
    v->addWidget(valor);
    grade->addWidget(f, 0, coluna);
    return valor;
  };
  txtValorVendaBruta = bloco(0, "Venda Bruta", "#111827");
  txtValorCancelamentos = bloco(1, "Cancelamentos", "#DC2626");
  txtQtdeVendas = bloco(2, "Vendas", "#111827");
  txtQtdeVendasCanc = bloco(3, "Canceladas", "#DC2626");
  txtValorTicketMedio = bloco(4, "Ticket Médio", "#111827");
  raiz->addLayout(grade);
  auto* rolagem = new QScrollArea(Cartao());
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  auto* lista = new QWidget(rolagem);
  lista->setObjectName(QStringLiteral("listaFormasGerencial"));
  lista->setStyleSheet(QStringLiteral("#listaFormasGerencial{background:#FFFFFF;}"));
  FFormas = new QVBoxLayout(lista);
  FFormas->setSpacing(5);
  FFormas->addStretch(1);
  rolagem->setWidget(lista);
  raiz->addWidget(rolagem, 1);
  connect(btnFiltro, &QPushButton::clicked, this, [this] {
    if (!FFiltro) return;
    FFiltro->eventApply = [this] { ListarEstatisticas(); };
    FFiltro->Open();
  });
}

void TFrmGerencial::SetParams(const kv::shell::Json&) {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Gerencial"));
}

void TFrmGerencial::FrameEnter() {
  if (!FFiltro) {
    FFiltro = new TFrmFiltroGerencial(this, ctx_, ctx_.Agora().date());
    const bool parcial = amb_.SomenteDoVendedor && amb_.SomenteDoVendedor();
    FFiltro->cbbVendedor->setEnabled(!parcial);
  }
  ListarEstatisticas();
}

void TFrmGerencial::FrameExit() {
  if (FFiltro) {
    FFiltro->deleteLater();
    FFiltro = nullptr;
  }
  TFrmPai::FocarControle(nullptr);
}

void TFrmGerencial::ListarEstatisticas() {
  if (!FFiltro) return;
  TConsultaGerencial c;
  c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  c.UsuarioIdpk = ctx_.Sessao.UsuarioIdpk;
  c.SomenteDoVendedor = amb_.SomenteDoVendedor && amb_.SomenteDoVendedor();
  c.Filtro = FFiltro->Filtro();
  // A partial right counts the user's own sales: no seller is chosen on top of it.
  if (c.SomenteDoVendedor) c.Filtro.VendedorIdpk.clear();
  txtDataEstatistica->setText(c.Filtro.De.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" até ") +
                              c.Filtro.Ate.toString(QStringLiteral("dd/MM/yyyy")));
  btnFiltro->setText(QStringLiteral("Filtrando"));
  TEstatisticasGerencial e;
  try {
    e = CalcularEstatisticas(ctx_, c);
  } catch (const std::exception& ex) {
    ctx_.Aviso(QStringLiteral("Não foi possível calcular as estatísticas."), "erro", 5);
    ctx_.Registrar(ex, "ListarEstatisticas", kUnidadeFrmGerencial);
  }
  txtValorVendaBruta->setText(Moeda(e.VendidoCentavos));
  txtValorCancelamentos->setText(Moeda(e.CanceladoCentavos));
  txtQtdeVendas->setText(QString::number(e.QtdeVendas));
  txtQtdeVendasCanc->setText(QString::number(e.QtdeCanceladas));
  txtValorTicketMedio->setText(Moeda(e.TicketMedioCentavos));
  while (FFormas->count() > 1) {
    QLayoutItem* it = FFormas->takeAt(0);
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
  QWidget* lista = FFormas->parentWidget();
  const auto card = [&](const TFormaGerencial& f, bool cancelada) {
    auto* c = new QFrame(lista);
    c->setObjectName(QStringLiteral("cardFormaGerencial"));
    c->setStyleSheet(QStringLiteral("#cardFormaGerencial{background:#FFFFFF;border:1px solid #E6E6E6;border-radius:6px;}"));
    auto* h = new QHBoxLayout(c);
    auto* nome = new QLabel(cancelada ? QStringLiteral("Cancelada: ") + f.Descricao : f.Descricao, c);
    auto* valor = new QLabel(Moeda(f.Centavos), c);
    valor->setStyleSheet(cancelada ? QStringLiteral("color:#DC2626;font-weight:bold;") : QStringLiteral("font-weight:bold;"));
    nome->setProperty("forma", f.Descricao);
    h->addWidget(nome, 1);
    h->addWidget(valor);
    c->setProperty("linha", f.Descricao + QStringLiteral("|") + Moeda(f.Centavos));
    FFormas->insertWidget(FFormas->count() - 1, c);
  };
  for (const auto& f : e.Formas) card(f, false);
  if (!e.FormasCanceladas.empty()) {
    auto* t = new QLabel(QStringLiteral("Canceladas"), lista);
    t->setStyleSheet(QStringLiteral("color:#DC2626;font-weight:bold;font-size:12pt;"));
    t->setProperty("linha", QStringLiteral("Canceladas"));
    FFormas->insertWidget(FFormas->count() - 1, t);
    for (const auto& f : e.FormasCanceladas) card(f, true);
  }
}

QStringList TFrmGerencial::Valores() const {
  return {txtValorVendaBruta->text(), txtValorCancelamentos->text(), txtQtdeVendas->text(),
          txtQtdeVendasCanc->text(), txtValorTicketMedio->text(), txtDataEstatistica->text()};
}

QStringList TFrmGerencial::CardsFormas() const {
  QStringList r;
  for (int i = 0; i < FFormas->count(); ++i)
    if (QWidget* w = FFormas->itemAt(i)->widget()) r << w->property("linha").toString();
  return r;
}

}  // namespace kv::backoffice
