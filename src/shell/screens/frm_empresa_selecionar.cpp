#include "shell/screens/frm_empresa_selecionar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "shell/screens/card_pai.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::shell {

TFrmEmpresaSelecionar::TFrmEmpresaSelecionar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmEmpresaSelecionar"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#frmEmpresaSelecionar { background: rgba(0, 0, 0, 160); }"));
  auto* fora = new QVBoxLayout(this);
  fora->setContentsMargins(0, 0, 0, 0);
  FPainel = new QWidget(this);
  FPainel->setObjectName(QStringLiteral("rctFundoFiltro"));
  FPainel->setAttribute(Qt::WA_StyledBackground, true);
  FPainel->setFixedWidth(600);
  auto* v = new QVBoxLayout(FPainel);
  v->setContentsMargins(20, 16, 20, 20);
  auto* topo = new QHBoxLayout();
  auto* titulo = new QLabel(QStringLiteral("Selecione a Empresa"), FPainel);
  titulo->setObjectName(QStringLiteral("tituloFiltro"));
  auto* svgFechar = new QToolButton(FPainel);
  svgFechar->setObjectName(QStringLiteral("svgFecharAviso"));
  svgFechar->setIcon(Icone(QStringLiteral("fechar")));
  svgFechar->setIconSize(QSize(24, 24));
  svgFechar->setMinimumSize(44, 44);
  topo->addWidget(titulo, 1);
  topo->addWidget(svgFechar);
  v->addLayout(topo);
  auto* vertScroll = FScroll = new QScrollArea(FPainel);
  RolagemPorToque(vertScroll, [] { return 60; });
  vertScroll->setWidgetResizable(true);
  vertScroll->setFrameShape(QFrame::NoFrame);
  vertScroll->setStyleSheet(QStringLiteral("QScrollArea, #conteudoEmpresas { background: #FFFFFF; }"));
  auto* conteudo = new QWidget(vertScroll);
  conteudo->setObjectName(QStringLiteral("conteudoEmpresas"));
  FLista = new QVBoxLayout(conteudo);
  FLista->setContentsMargins(0, 0, 0, 0);
  FLista->setSpacing(6);
  FLista->addStretch(1);
  vertScroll->setWidget(conteudo);
  v->addWidget(vertScroll, 1);
  fora->addStretch(1);
  fora->addWidget(FPainel, 0, Qt::AlignHCenter);
  fora->addStretch(1);
  connect(svgFechar, &QToolButton::clicked, this, [this, svgFechar] {
    if (ComponentClick(svgFechar, 100)) Fechar();
  });
  hide();
}

void TFrmEmpresaSelecionar::TrocarEmpresa(const QString& empresaIdpk) {
  EmpresaIdpk = empresaIdpk;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus();
  ListarEmpresas();
}

void TFrmEmpresaSelecionar::ListarEmpresas() {
  long long usuario = 0;
  kv::core::TryStrToInt64(kv::core::Usuario().DadosUsuario().Idpk, usuario);
  kv::db::Query q(kv::core::DM().conexaoLeitura);
  q.SetSQL(
      "select emp_idpk, emp_nome_razaosocial, emp_cnpj_cpf, emp_logotipo_foto from usuario_empresa "
      "left outer join empresa on emp_idpk = use_empresa_idpk where use_usuario_idpk = :usuario");
  q.ParamByName("usuario").SetValue(kv::db::Value(usuario));
  q.Open();
  while (!q.Eof()) {
    const QString id = QString::fromStdString(q.FieldByName("emp_idpk").AsString());
    auto* card = new TfrmCardPai(FLista->parentWidget());
    card->setObjectName(QStringLiteral("TFrmCardEmpresa") + id);
    card->setProperty("cartaoEmpresa", true);
    card->setStyleSheet(QStringLiteral(
        "QFrame { border: 1px solid #E6E6E6; border-radius: 10px; background: #FFFFFF; }"
        "QFrame:hover { border-color: #00ACFA; background: #F0F4FA; } QLabel { border: none; background: transparent; }"));
    card->setMinimumHeight(76);
    card->setCursor(Qt::PointingHandCursor);
    card->Identify = id;
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(12, 8, 12, 8);
    auto* logo = new QLabel(card);
    logo->setObjectName(QStringLiteral("ImgEmpresa"));
    logo->setFixedSize(48, 48);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(IconePixmap(QStringLiteral("menu-venda"), 32, kCorDestaque));
    h->addWidget(logo);
    // The company's logo from the picture cache (downloaded when missing); the default image otherwise.
    if (const std::string url = q.FieldByName("emp_logotipo_foto").AsString();
        url.find_first_not_of(" \t") != std::string::npos) {
      QPointer<QLabel> alvo(logo);
      kv::core::LoadEmpresaPicture(url, [alvo](const std::string& arquivo) {
        const QPixmap p(QString::fromStdString(arquivo));
        if (p.isNull()) return false;
        if (alvo) alvo->setPixmap(p.scaled(alvo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return true;
      });
    }
    auto* textos = new QVBoxLayout();
    auto* nome = new QLabel(QString::fromStdString(q.FieldByName("emp_nome_razaosocial").AsString()).toUpper(), card);
    nome->setObjectName(QStringLiteral("textoDestaque"));
    nome->setWordWrap(true);
    textos->addWidget(nome);
    const std::string doc = q.FieldByName("emp_cnpj_cpf").AsString();
    const std::string limpo = kv::core::LimparCpfCnpj(doc);
    if (limpo.size() == 11 || limpo.size() == 14) {
      auto* d = new QLabel(QString::fromStdString(kv::core::FormatarCpfCnpj(doc)), card);
      d->setObjectName(QStringLiteral("textoSecundario"));
      textos->addWidget(d);
    }
    h->addLayout(textos, 1);
    card->SetDefaultClick([this, card, id] {
      if (ComponentClick(card, 100)) SelecionarEmpresa(id);
    });
    FLista->insertWidget(FLista->count() - 1, card);
    ++FCartoes;
    q.Next();
  }
  // The box shows every card up to five; more scroll.
  FScroll->setMinimumHeight(std::min(FCartoes, 5) * 88);
}

void TFrmEmpresaSelecionar::SelecionarEmpresa(const QString& empresaIdpk) {
  // A tap on another card while the choice is closing would replace the company already reported as
  // chosen, and the program would open a different company from the one the first tap picked.
  if (empresaIdpk.isEmpty() || FFechando) return;
  EmpresaIdpk = empresaIdpk;
  Fechar();
}

void TFrmEmpresaSelecionar::Fechar() {
  if (FFechando) return;
  FFechando = true;
  QPointer<TFrmEmpresaSelecionar> self(this);
  QTimer::singleShot(50, this, [self] {
    if (self) self->Encerrar();
  });
}

void TFrmEmpresaSelecionar::Encerrar() {
  hide();
  if (OnClose) OnClose(this);
}

void TFrmEmpresaSelecionar::mouseReleaseEvent(QMouseEvent* e) {
  // A tap on the backdrop (outside the panel) closes without a choice.
  if (e->button() == Qt::LeftButton && !FPainel->geometry().contains(e->position().toPoint())) Fechar();
}

}  // namespace kv::shell
