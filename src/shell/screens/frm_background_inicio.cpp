// The main window's start-up path: the company load, the hand-off after a first start or an update,
// the company box, the user photo and the update prompt.
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include "core/arquivos.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/download.h"
#include "core/downloads_segundo_plano.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "core/resource_atualizacao.h"
#include "core/resource_device.h"
#include "shell/ganchos_inicio.h"
#include "shell/inicializacao.h"
#include "shell/shell_services.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_empresa_selecionar.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/worker.h"
#include "sync/sincronizacao_global.h"

namespace kv::shell {

namespace {

const char* const kUnidadeFrmBackgroundInicio = "form.principal";

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

db::Value Id(const std::string& texto) {
  long long n = 0;
  kv::core::TryStrToInt64(texto, n);
  return db::Value(n);
}

QDateTime MarcaSincronizacao(const std::string& empresa) {
  db::Query q(kv::core::DM().conexaoLeitura);
  q.SetSQL("select data_ultima_sincronizacao from config where empresa_idpk = :empresa");
  q.ParamByName("empresa").SetValue(Id(empresa));
  q.Open();
  if (q.Eof() || q.FieldByName("data_ultima_sincronizacao").IsNull()) return kv::core::DataHoraZero();
  return q.FieldByName("data_ultima_sincronizacao").AsDateTime();
}

// ApiAutenticar: a new server login of the logged user through the cache; the answer is not used.
void ApiAutenticar(const kv::core::TDadosUsuario& u) {
  if (!kv::sync::SincronizacaoCriada()) return;
  auto& sinc = kv::sync::Sincronizacao();
  kv::core::Json payload = {{"email", u.Email}, {"senha", u.Senha}};
  sinc.Autenticar(&payload, false);
}

// Taps on the company box.
class TToqueEmpresa : public QObject {
 public:
  TToqueEmpresa(QObject* parent, std::function<void()> tap) : QObject(parent), FTap(std::move(tap)) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->isEnabled() && w->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) FTap();
    }
    return false;
  }

 private:
  std::function<void()> FTap;
};

}  // namespace

void TFrmBackGround::TrocarEmpresa() {
  if (FQuantidadeEmpresas < 2 || FEmpresaSelecionar) return;
  Guardar(rcEmpresa);
  if (ShellServices().VendaAberta && ShellServices().VendaAberta()) {
    ExibirMensagemAviso(QStringLiteral("Não é possível trocar de empresa com uma venda em aberto!"), QStringLiteral("aviso"),
                        QStringLiteral("TopCentro"), 5);
    return;
  }
  const QString atual = QString::fromStdString(kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk);
  auto* escolha = new TFrmEmpresaSelecionar(CamadaSobreposicao());
  FEmpresaSelecionar = escolha;
  QPointer<TFrmBackGround> self(this);
  escolha->OnClose = [self, atual](TFrmEmpresaSelecionar* e) {
    const QString escolhida = e->EmpresaIdpk;
    e->deleteLater();
    if (!self || escolhida == atual || escolhida.isEmpty()) return;
    try {
      kv::core::Usuario().TrocarEmpresaAbertaUsuario(escolhida.toStdString());
      kv::core::Empresa().PreencheDadosEmpresaAberta(escolhida.toStdString(), true);
      if (GanchosInicio().SessaoAlterada) GanchosInicio().SessaoAlterada();
    } catch (const std::exception& ex) {
      kv::core::DM().RegistrarExcecao(ex, "TrocarEmpresa", kUnidadeFrmBackgroundInicio);
    }
    self->AtualizarExibicaoEmpresa();
    self->btnSincronizarClick();
  };
  escolha->TrocarEmpresa(atual);
}

void TFrmBackGround::CarregaDadosEmpresa() {
  if (FFechando) return;
  if (!IsMainThread()) {
    CarregaDadosEmpresaTrabalho();
    return;
  }
  // The load reaches the server: never on the main thread. Its failure goes back to the main thread,
  // where a caller there would have let it reach the event loop: it is logged as such an exception
  // ("ApplicationException", no screen, nothing shown) and no longer under a tag of its own.
  QPointer<TFrmBackGround> self(this);
  auto falha = std::make_shared<std::exception_ptr>();
  Anonymous(
      [self, falha] {
        if (!self) return;
        try {
          self->CarregaDadosEmpresaTrabalho();
        } catch (...) {
          *falha = std::current_exception();
        }
      },
      [falha] {
        if (!*falha) return;
        QString texto;
        try {
          std::rethrow_exception(*falha);
        } catch (const std::exception& e) {
          texto = QString::fromUtf8(e.what());
        } catch (...) {
          texto = QStringLiteral("erro desconhecido");
        }
        if (ShellServices().RegistrarExcecao)
          ShellServices().RegistrarExcecao(QStringLiteral("ApplicationException"), QString(), texto);
      });
}

void TFrmBackGround::ExibirSessao() {
  ExibirSandbox(kv::sync::SincronizacaoCriada() && kv::sync::Sincronizacao().Ambiente() == "S");
  MenuVisivel(true);
  ControleBarra(true);
}

void TFrmBackGround::CarregaDadosEmpresaTrabalho() {
  QPointer<TFrmBackGround> self(this);
  auto& usuario = kv::core::Usuario();
  if (usuario.DadosUsuario().Idpk.empty()) usuario.PreencherDadosUsuarioAberto();
  const kv::core::TDadosUsuario u = usuario.DadosUsuario();
  if (kv::sync::SincronizacaoCriada()) {
    auto& sinc = kv::sync::Sincronizacao();
    sinc.SetUsuarioIdpk(u.Idpk);
    sinc.SetEmpresaIdpk(u.EmpresaAbertaIdpk);
  }

  // A failure of the sign-in, of the pending check or of the PDF viewer ends the load here and goes
  // to the caller.
  ApiAutenticar(u);
  if (GanchosInicio().VerificarPendenciasEnvio) GanchosInicio().VerificarPendenciasEnvio();
  if (GanchosInicio().AlimentarComponentePdf) GanchosInicio().AlimentarComponentePdf();

  const QDateTime marca = MarcaSincronizacao(u.EmpresaAbertaIdpk);
  // The session's figures go into the bar's boxes, hidden until the bar shows.
  auto preencherSessao = [self, u, marca] {
    if (!self) return;
    self->AtualizarExibicaoEmpresa();
    self->CarregarFotoUsuario();
    self->ExibirUsuario(QString::fromStdString(u.Nome), QString::fromStdString(u.Email));
    self->SetDataHoraUltimaSincronizacao(marca);
  };
  // At start-up the load runs while the splash's pause still runs: behind the splash the session is
  // filled in and the next screen made; at the pause's end the bar, the menu and that screen show in
  // one step.
  const bool adiantado = FimEsperaInicio().Pendente();
  if (!adiantado) {
    RunOnMainThread([self, preencherSessao] {
      if (!self) return;
      preencherSessao();
      self->ExibirSessao();
    });
  }

  auto carregarEmpresa = [&] {
    kv::core::Empresa().PreencheDadosEmpresaAberta(u.EmpresaAbertaIdpk, true);
    if (GanchosInicio().SessaoAlterada) GanchosInicio().SessaoAlterada();
  };
  const bool semSenha = Trim(u.Senha).empty();
  std::exception_ptr falha;
  try {
    carregarEmpresa();
  } catch (...) {
    falha = std::current_exception();
  }
  const bool buscar = QDateTime::currentDateTime() > marca;
  if (buscar && !falha && !semSenha && GanchosInicio().BuscarAlteracoes) {
    try {
      GanchosInicio().BuscarAlteracoes();
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "BuscarAlteracoes", kUnidadeFrmBackgroundInicio);
    }
  }
  // Where the load leads: the sign-in again without a stored password, else the counter; nowhere
  // after a load that failed before a change query.
  const bool parar = buscar && falha;
  if (adiantado) {
    const char* seguinte = parar || semSenha ? nullptr : "ROUTE/VENDAPDV";
    RunOnMainThread([self, preencherSessao, seguinte] {
      if (!self || self->FFechando) return;
      preencherSessao();
      self->FecharAguardando();
      self->PrepararSessao(seguinte);
    });
    FimEsperaInicio().Aguardar();
  }
  RunOnMainThread([self, adiantado, parar, buscar, semSenha] {
    // A window closed while the splash's pause ran shows nothing more.
    if (!self || (adiantado && self->FFechando)) return;
    if (adiantado) self->ExibirSessao();
    if (parar || !self->FRoute) return;
    if (buscar && !semSenha) self->FecharAguardando();
    const bool autenticar = semSenha && (buscar || self->FRoute->ActiveRoute() != "ROUTE/AUTENTICAR");
    self->FRoute->Open(autenticar ? "ROUTE/AUTENTICAR" : "ROUTE/VENDAPDV", TRouteParams::New());
  });
  if (falha) std::rethrow_exception(falha);
  // The steps would start the automatic thread on this path even without a stored password, while the
  // edge case says none starts: without a password it could only fail each cycle, so none starts here.
  if (semSenha) return;

  // The automatic synchronisation starts with the first company load that gets here.
  RunOnMainThread([self] {
    if (!self || self->FSincronizacaoAutomaticaIniciada) return;
    if (!GanchosInicio().IniciarSincronizacaoAutomatica) return;
    // Only a thread that exists counts: when its connection failed the next company load tries again.
    self->FSincronizacaoAutomaticaIniciada = GanchosInicio().IniciarSincronizacaoAutomatica(
        kv::core::IntervaloSincronizacaoAutomaticaMs(
            kv::core::Parametros().GetValueByProperty("intervalo_tempo_sincronizacao_automatica")));
  });
}

void TFrmBackGround::PrimeiraSincronizacaoOuAtualizacao(const std::string& tipo) {
  if (FFechando) return;
  QPointer<TFrmBackGround> self(this);
  RunOnMainThread(
      [self, tipo] {
        if (!self) return;
        if (tipo != "atualizacao") {
          if (self->FRoute)
            self->FRoute->Open("ROUTE/SINCRONIZAR_RECEBIMENTO", TRouteParams::New()->AddPair("acao", "primeira_sinc"));
          return;
        }
        Anonymous(
            [self] {
              try {
                if (GanchosInicio().BuscarAlteracoes) GanchosInicio().BuscarAlteracoes();
              } catch (const std::exception& e) {
                kv::core::DM().RegistrarExcecao(e, "BuscarAlteracoes", kUnidadeFrmBackgroundInicio);
              }
              if (!self) return;
              try {
                self->CarregaDadosEmpresaTrabalho();
              } catch (const std::exception& e) {
                kv::core::DM().RegistrarExcecao(e, "CarregaDadosEmpresa", kUnidadeFrmBackgroundInicio);
              }
            },
            [self] {
              if (self) self->FecharAguardando();
            });
      },
      false);
}

void TFrmBackGround::AtualizarExibicaoEmpresa() {
  if (!rcEmpresa->property("toqueInstalado").toBool()) {
    rcEmpresa->setProperty("toqueInstalado", true);
    rcEmpresa->installEventFilter(new TToqueEmpresa(rcEmpresa, [this] { TrocarEmpresa(); }));
  }
  const std::string empresa = kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
  const std::string usuario = kv::core::Usuario().DadosUsuario().Idpk;
  QString nome, documento;
  int quantidade = 0;
  try {
    db::Query q(kv::core::DM().conexaoLeitura);
    q.SetSQL("select emp_idpk, emp_nome_razaosocial, emp_cnpj_cpf, emp_logotipo_foto from empresa where emp_idpk = :id");
    q.ParamByName("id").SetValue(Id(empresa));
    q.Open();
    if (!q.Eof()) {
      FEmpresaExibidaIdpk = QString::fromStdString(q.FieldByName("emp_idpk").AsString());
      if (kv::sync::SincronizacaoCriada()) kv::sync::Sincronizacao().SetEmpresaIdpk(FEmpresaExibidaIdpk.toStdString());
      nome = QString::fromStdString(q.FieldByName("emp_nome_razaosocial").AsString());
      documento = QString::fromStdString(kv::core::FormatarCpfCnpj(q.FieldByName("emp_cnpj_cpf").AsString()));
      const std::string logo = q.FieldByName("emp_logotipo_foto").AsString();
      imgEmpresaLogo->setPixmap(IconePixmap(QStringLiteral("empresa"), 26, kCorDestaque));
      if (!QString::fromStdString(logo).trimmed().isEmpty()) {
        QPointer<QLabel> img(imgEmpresaLogo);
        kv::core::LoadEmpresaPicture(logo, [img](const std::string& arquivo) {
          QPixmap p(QString::fromStdString(arquivo));
          if (p.isNull()) return false;
          if (img) img->setPixmap(p.scaled(img->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
          return true;
        });
      }
    }
    db::Query c(kv::core::DM().conexaoLeitura);
    c.SetSQL("select use_idpk from usuario_empresa where use_usuario_idpk = :usuario");
    c.ParamByName("usuario").SetValue(Id(usuario));
    c.Open();
    while (!c.Eof()) {
      ++quantidade;
      c.Next();
    }
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "AtualizarExibicaoEmpresa", kUnidadeFrmBackgroundInicio);
  }
  ExibirEmpresa(nome, documento, quantidade);
}

bool TFrmBackGround::ExibirFotoUsuario(const QString& arquivo) {
  QPixmap foto(arquivo);
  if (foto.isNull()) return false;
  const int lado = 64;
  QPixmap redonda(lado, lado);
  redonda.fill(Qt::transparent);
  QPainter p(&redonda);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath circulo;
  circulo.addEllipse(0, 0, lado, lado);
  p.setClipPath(circulo);
  p.drawPixmap(0, 0, foto.scaled(lado, lado, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  p.end();
  rrUsuario->setIcon(QIcon(redonda));
  FFotoUsuario = true;
  return true;
}

void TFrmBackGround::CarregarFotoUsuario() {
  const std::string endereco = Trim(kv::core::Usuario().DadosUsuario().ImagemPerfil);
  FFotoUsuario = false;
  rrUsuario->setIcon(Icone(QStringLiteral("usuario")));
  if (endereco.empty()) return;
  const QString pasta = QString::fromStdString(kv::core::PegarDiretorioAplicacao()) + QStringLiteral("imagens/usuario/");
  QDir().mkpath(pasta);
  const QString arquivo = pasta + QString::fromStdString(kv::core::ExtrairNomeArquivoUrl(endereco));
  if (QFile::exists(arquivo)) {
    ExibirFotoUsuario(arquivo);
    return;
  }
  QPointer<TFrmBackGround> self(this);
  // A picture: on the downloads' workers, where a silent host holds up none of the program's work.
  kv::core::BaixarEmSegundoPlano(
      [endereco, arquivo] {
        if (kv::sync::SincronizacaoCriada() && !kv::sync::Sincronizacao().HaveConnection()) return;
        // On a worker, so the photo may wait: 60 s to reach the host and 60 s of silence.
        kv::core::BaixarArquivoSilencioso(endereco, arquivo.toStdString(), nullptr, 60000, 60000);
      },
      [self, arquivo] {
        // A download that failed leaves no file: the default picture stays and nothing is said.
        if (!self || !QFile::exists(arquivo) || self->ExibirFotoUsuario(arquivo)) return;
        // The file came but does not show: the default picture stays and the operator is told why.
        const QString texto = QStringLiteral("Não foi possivel carregar a imagem do usuário: \r\n") +
                              QStringLiteral("o arquivo %1 não é uma imagem válida.").arg(arquivo);
        self->ExibirMensagemAviso(texto, QStringLiteral("erro"), QStringLiteral("TopCentro"), 3);
        kv::core::DM().RegistrarExcecao(texto.toStdString(), "CarregarFotoUsuario", "FrmBackGround");
      });
}

void TFrmBackGround::EfetuarAtualizacaoKorvessa() {
  auto& atualizacao = kv::core::Atualizacao();
  const kv::core::TEstadoVersao estado = atualizacao.Estado();
  if (!estado.NovaVersaoDisponivel) return;
  const QString versao = QString::number(estado.VersaoRepositorio);
  const bool obrigatoria = estado.AtualizacaoObrigatoria;
  QPointer<TFrmBackGround> self(this);
  const QString texto = QStringLiteral("Nova versão disponível! (") + versao + QStringLiteral(")\r\n\r\n") +
                        (obrigatoria ? QStringLiteral("Esta atualização é obrigatória para continuar utilizando o Korvessa.")
                                     : QStringLiteral("Deseja atualizar agora?"));
  MyShowMessage(
      texto,
      [self, obrigatoria] {
        if (!self) return;
        self->ExibirAguardando(QStringLiteral("Atualizando o Korvessa..."));
        auto ok = std::make_shared<bool>(false);
        Anonymous(
            [ok] {
              auto& a = kv::core::Atualizacao();
              *ok = a.BaixarPacotesAtualizacao() && a.SubstituirExecutaveis();
            },
            [self, ok, obrigatoria] {
              if (!self) return;
              self->FecharAguardando();
              if (*ok) {
                MyShowMessage(QStringLiteral("Korvessa Atualizado!\r\n\r\nReabra o Korvessa para concluir."),
                              [] { kv::core::EncerrarAplicacao(); }, QStringLiteral("Fechar"), QStringLiteral("informacao"));
              } else if (obrigatoria) {
                MyShowMessage(
                    QStringLiteral("Não foi possível atualizar o Korvessa!\r\n\r\nVerifique sua conexão e tente novamente."),
                    [self] {
                      if (self) self->EfetuarAtualizacaoKorvessa();
                    },
                    QStringLiteral("Tentar novamente"), QStringLiteral("erro"));
              } else {
                self->ExibirMensagemAviso(QStringLiteral("Não foi possível atualizar o Korvessa!"), QStringLiteral("erro"),
                                          QStringLiteral("TopCentro"), 3);
              }
            });
      },
      [self, obrigatoria, versao] {
        if (obrigatoria) {
          kv::core::EncerrarAplicacao();
          return;
        }
        if (self) self->ExibirNovaVersao(versao);
      },
      nullptr, QStringLiteral("Atualizar"), obrigatoria ? QStringLiteral("Fechar sistema") : QStringLiteral("Agora não"));
}

}  // namespace kv::shell
