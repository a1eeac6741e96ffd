/*
 * Loads the open company into memory and passes it on to the settings, menu, banners and print
 * layouts. PreencheDadosEmpresaAberta publishes the company's row first, because the steps after
 * it take the company and device from there. State is kept behind mu_ and handed out as copies.
 * Hooks are copied out and called without the lock, so they may call back into this object. Steps
 * wrapped in Logged record a standard exception and let the following ones run.
 */
#include "core/classe_empresa.h"
#include "core/classe_empresa_dados.h"

#include "core/avisos.h"
#include "core/classe_banner.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/dispositivo_empresa.h"
#include "core/formato_br.h"
#include "core/parametros_recuperacao.h"
#include "core/resource_thread.h"

namespace kv::core {

namespace {

const char* const kUnidadeClasseEmpresa = "classe.empresa";
const char* const kAvisoSemDispositivo =
    "Não foi possível buscar a sequencia fiscal do dispositivo!\r\n\r\nReabra o Korvessa Local, caso não resolver "
    "contate o suporte.";

// Ids that parse as integers are bound as numbers, the others as text.
db::Value Id(const std::string& id) {
  long long n = 0;
  if (TryStrToInt64(id, n)) return db::Value(n);
  return db::Value(id);
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Answers "" for a result without rows and for a column the query did not select, so callers need
// no checks of their own.
std::string Text(db::Query& q, const char* field) {
  if (q.Eof()) return {};
  db::Field* f = q.FindField(field);
  return f ? f->AsString() : std::string();
}

// No row, no such column and a null all give 0; a max() over no rows comes back as a null and ends
// up here as 0.
int Int(db::Query& q, const char* field) {
  if (q.Eof()) return 0;
  db::Field* f = q.FindField(field);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The company and device whose settings tree the last company load left in memory.
std::string& UltimaCargaParametros() {
  // The value is "<company>/<device>", such as "12/40", and is empty while no usable tree has been
  // loaded.
  static std::string carga;
  return carga;
}

// Loads into `p` the settings to use when the device row's own tree cannot be read, in order: the
// tree already loaded for this device, the row's stored flattening, the company's general row (the
// server's copy), the built-in defaults (with the register controlled when this company has one
// open). Answers the operator's text naming what was used.
std::string RecuperarParametros(TParametros& p, const std::string& anterior, const std::string& plana,
                                const std::string& geral, const std::string& empresa) {
  // A text counts as loaded only when it raises no EParametros and leaves a tree that is not
  // empty; otherwise the next source is tried.
  const auto carregar = [&p](const std::string& texto) {
    try {
      p.LoadJsonArr(texto);
      return !p.GetJsonArr().empty();
    } catch (const EParametros&) {
      return false;
    }
  };
  if (!anterior.empty() && carregar(anterior))
    return "O Korvessa Local continua com as configurações que já estavam carregadas.";
  const Json lista = ParseJson(plana);
  // The stored flattening is a plain list of properties, so it is put back onto the default schema
  // to get the tree that LoadJsonArr reads.
  if (lista.is_array() && !lista.empty() && carregar(JsonParaTexto(ArvoreDaListaPlana(p.SchemaPadrao(), lista))))
    return "Foram usadas as últimas configurações válidas gravadas neste dispositivo.";
  if (carregar(geral)) return "Foram usadas as configurações da empresa recebidas do servidor.";
  p.LoadJsonArr(JsonParaTexto(p.SchemaPadrao()));
  bool caixaAberto = false;
  try {
    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    q->SetSQL("select first 1 cai_idpk from caixa where cai_status = 1 and cai_empresa_idpk = :empresa");
    q->ParamByName("empresa").SetValue(Id(empresa));
    q->Open();
    caixaAberto = !q->Eof();
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "PreencherParametros", kUnidadeClasseEmpresa);
    caixaAberto = true;  // unknown: the register's lines are recorded rather than lost
  }
  // The defaults know nothing of this company's register, so an open one switches its control on;
  // otherwise the default value stands.
  if (caixaAberto) p.UpdateJsonValue("controlar_caixa", "S");
  return "Foram usadas as configurações padrão. Confira as configurações antes de continuar.";
}

template <typename F>
void Logged(const char* tag, F&& f) {
  // A return inside `f` leaves only that step, not the method that called Logged. Only
  // std::exception is caught here.
  try {
    f();
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, tag, kUnidadeClasseEmpresa);
  }
}

// The company's own columns of a row of "empresa" joined with its city (cid_cidade, cid_uf, cid_ibge).
void LerDadosEmpresa(db::Query& q, const std::string& id, TDadosEmpresa& d) {
  // The id comes from the caller and not from the row, so it is set even when the query found
  // nothing. DispositivoIdpk and UrlCaminhoXml are not touched; callers that need them fill them
  // in.
  d.Idpk = id;
  d.RazaoSocial = Text(q, "emp_nome_razaosocial");
  d.Fantasia = Text(q, "emp_nome_fantasia");
  d.Endereco = Text(q, "emp_logradouro");
  d.Numero = Text(q, "emp_logradouro_numero");
  d.Bairro = Text(q, "emp_bairro");
  d.Cidade = Text(q, "cid_cidade");
  d.Uf = Text(q, "cid_uf");
  d.Complemento = Text(q, "emp_complemento");
  d.Cep = Text(q, "emp_cep");
  d.Ibge = Text(q, "cid_ibge");
  d.Telefone = Text(q, "emp_telefone_principal");
  d.Email = Text(q, "emp_email");
  d.Cnpj = Text(q, "emp_cnpj_cpf");
  d.Ie = Text(q, "emp_ie_rg");
  d.Crt = Text(q, "emp_crt_idpk");
  d.IcmsCreditoPermite = Text(q, "emp_imposto_permitecredito");
  d.IcmsCredito = Text(q, "emp_imposto_icmscredito");
  int ambiente = 2;
  // Text that is no number gives 2, the environment for which the fiscal sequence uses the
  // homologation counter. A company without a readable environment is therefore not numbered from
  // the other counter.
  d.AmbienteFiscal = TryStrToInt(Text(q, "emp_fiscal_ambiente"), ambiente) ? ambiente : 2;
  d.LogotipoFoto = Text(q, "emp_logotipo_foto");
}

}  // namespace

TEmpresa::TEmpresa() { CarregarConfiguracoesGerais(); }

TDadosEmpresa TEmpresa::DadosEmpresa() const {
  // The copy is made under the lock, so the caller can go on using it while another load replaces
  // the data.
  std::lock_guard<std::mutex> lock(mu_);
  return dados_;
}
void TEmpresa::EsquecerIdpk() {
  std::lock_guard<std::mutex> lock(mu_);
  // Only the id is cleared. The next opening of the same company then no longer matches it and
  // loads in full instead of returning early.
  dados_.Idpk.clear();
}
TPermissoesUsuario TEmpresa::PermissoesUsuario() const {
  std::lock_guard<std::mutex> lock(mu_);
  return permissoes_;
}
TSequenciaFiscal TEmpresa::SequenciaFiscal() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sequencia_;
}
TConfiguracoes TEmpresa::Configuracoes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return configuracoes_;
}
TMenuLateral TEmpresa::MenuLateral() const {
  std::lock_guard<std::mutex> lock(mu_);
  return menu_;
}
Json TEmpresa::DadosEmpresaImpressao() const {
  std::lock_guard<std::mutex> lock(mu_);
  return impressao_;
}

void TEmpresa::DefinirGanchos(TEmpresaGanchos g) {
  std::lock_guard<std::mutex> lock(mu_);
  ganchos_ = std::move(g);
}

void TEmpresa::AlterarConfiguracoes(const std::function<void(TConfiguracoes&)>& alterar) {
  std::lock_guard<std::mutex> lock(mu_);
  // `alterar` runs with mu_ held and the mutex is not recursive: calling a getter of this object
  // from inside it would deadlock.
  alterar(configuracoes_);
}

void TEmpresa::AlterarGanchos(const std::function<void(TEmpresaGanchos&)>& alterar) {
  std::lock_guard<std::mutex> lock(mu_);
  // The same limit holds here: the change must not call methods that lock mu_.
  alterar(ganchos_);
}

TEmpresaGanchos TEmpresa::Ganchos() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ganchos_;
}

void TEmpresa::AtualizarMenu(const std::function<void(TMenuLateral&)>& change) {
  TMenuLateral snapshot;
  {
    std::lock_guard<std::mutex> lock(mu_);
    change(menu_);
    // The copy is taken under the same lock as the change, so the hook gets the menu as this call
    // left it even when another change follows at once.
    snapshot = menu_;
  }
  // Ganchos() locks mu_ again, which is why the block above has to end first. The hook and the
  // menu are captured by value so they do not depend on this call's locals.
  const auto aplicar = Ganchos().AplicarMenuLateral;
  if (aplicar) RunOnMainThread([aplicar, snapshot] { aplicar(snapshot); });
}

void TEmpresa::CarregarConfiguracoesGerais() {
  std::lock_guard<std::mutex> lock(mu_);
  // Assigning fresh objects puts the shortcuts back to the defaults of their types.
  atalhosVenda_ = TAtalhosVenda{};
  atalhosBuscaCliente_ = TAtalhosBuscaCliente{};
  atalhosGerais_ = TAtalhosGerais{};
  atalhosAlteraProduto_ = TAtalhosAlteraProdutoVenda{};
}

// Maps a payment form's code to a picture index. Several codes may share one: 10 to 13 all give 5,
// and 17 and 66 give 9. An unknown code gives 0, the same as 3, 4 and 77, so 0 does not tell that
// the code was missing.
int TEmpresa::PegaImgFormaPgto(int c) {
  switch (c) {
    case 1: return 6;
    case 2: return 8;
    case 3:
    case 4: return 0;
    case 5: return 2;
    case 7: return 14;
    case 10:
    case 11:
    case 12:
    case 13: return 5;
    case 15: return 3;
    case 16: return 7;
    case 17:
    case 66: return 9;
    case 18: return 4;
    case 19: return 1;
    case 77: return 0;
    case 88: return 13;
    case 90: return 11;
    case 99: return 12;
    default: return 0;
  }
}

std::string TEmpresa::GetDispositivoIdpk(const std::string& empresaIdpk) { return DispositivoDaEmpresa(empresaIdpk); }

// True means `dispositivo` holds an id. The one in memory is used first; otherwise it is looked up
// and remembered. An empty result is not final, as the next call looks it up again, and the
// operator is told each time.
bool TEmpresa::GarantirDispositivo(std::string& dispositivo) {
  dispositivo = DadosEmpresa().DispositivoIdpk;
  if (dispositivo.empty()) {
    dispositivo = GetDispositivoIdpk(DadosEmpresa().Idpk);
    // The lock starts only after the lookup, because DadosEmpresa() in the line above takes the
    // same mutex.
    std::lock_guard<std::mutex> lock(mu_);
    dados_.DispositivoIdpk = dispositivo;
  }
  if (!dispositivo.empty()) return true;
  ExibirToast(kAvisoSemDispositivo, "erro", "TopCentro", 4);
  return false;
}

void TEmpresa::PreencheDadosEmpresaAberta(const std::string& empresaIdpk, bool AAtualizarDados) {
  std::string id = Trimmed(empresaIdpk);
  if (id.empty()) {
    // Without an id from the caller, the user's data is read again and its open company is used.
    // When that is empty too, the operator is told to reopen the program and the data in memory
    // stays as it was.
    Usuario().PreencherDadosUsuarioAberto();
    id = Usuario().DadosUsuario().EmpresaAbertaIdpk;
    if (id.empty()) {
      const auto aviso = Ganchos().AvisoEmpresaNaoEncontrada;
      if (aviso) RunOnMainThread([aviso] { aviso("Empresa não encontrada!\r\nÉ necessário reabrir o Korvessa Local!"); });
      return;
    }
  }
  if (Usuario().DadosUsuario().Senha.empty()) return;
  // Opening the company that is already open does nothing unless the caller asks for a refresh.
  if (id == DadosEmpresa().Idpk && !AAtualizarDados) return;

  Logged("PreencherDadosEmpresaAberta", [&] {
    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    // Outer joins keep the company's row when it has no city or no config row; those columns then
    // read as empty.
    q->SetSQL(
        "select cfg.aba_menu_padrao, emp.*, cid.cid_cidade, cid.cid_uf, cid.cid_ibge from empresa emp "
        "left outer join cidade cid on cid.cid_idpk = emp.emp_cidade_idpk "
        "left outer join config cfg on cfg.empresa_idpk = :empresa where (emp.emp_idpk = :empresa)");
    q->ParamByName("empresa").SetValue(Id(id));
    q->Open();
    // One copy of the hooks serves the calls made directly below, so replacing a hook during the
    // load does not mix old and new ones among them.
    const TEmpresaGanchos g = Ganchos();
    const std::string aba = Text(*q, "aba_menu_padrao");
    if (g.AplicarAbaMenu) RunOnMainThread([&] { g.AplicarAbaMenu(aba); });

    TDadosEmpresa d;
    LerDadosEmpresa(*q, id, d);
    // dados_ is replaced as a whole below, so the device id has to be in `d` before that or it
    // would be lost.
    d.DispositivoIdpk = GetDispositivoIdpk(id);
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Published before the steps that follow: settings, fiscal sequence and print data each read
      // the company's id from DadosEmpresa() and would otherwise work on the company opened
      // before.
      dados_ = d;
    }

    // Asked for ahead of the settings, because PreencherParametros looks at the user's profile
    // when it creates a device's row.
    RunOnMainThread([this] { CarregarPermissoes(); });

    PreencherParametros();
    PreencherSequenciaFiscalEmpresaAberta();
    PreencherConfiguracoesEmpresaAberta();
    // Chooses its source table by UsarDadosEmpresaImpressao, so it comes after the step for the
    // configurations.
    PreencherDadosEmpresaImpressao();
    // The hooks get a Logged of their own: inside the outer one alone, a failing hook would end
    // the load and skip the banners, the scale and the sale screen.
    if (g.PreencherDadosNfce) Logged("PreencherDadosNfce", [&] { g.PreencherDadosNfce(id); });
    if (g.PreencheCaixaAberto) Logged("PreencherCaixaAberto", [&] { g.PreencheCaixaAberto(); });
    Banner().CarregarUrlDB(id);
    if (g.AtivarBalancaCheckout) Logged("AtivarBalancaCheckout", [&] { g.AtivarBalancaCheckout(); });

    // Reads the settings that PreencherParametros has just loaded, so it cannot move above that
    // call.
    if (Parametros().GetValueByProperty("usa_tef") == "S") {
      // The hooks are captured by value because the work is handed to TMyThread and must not
      // depend on this call's locals. The sale screen is refreshed after the TEF start, so it is
      // drawn with its outcome.
      TMyThread::Anonymous(
          [g] {
            if (g.InicializarTef) g.InicializarTef();
            if (g.AtualizarTelaVenda) RunOnMainThread(g.AtualizarTelaVenda);
          },
          [g] {
            if (g.FecharAguardando) g.FecharAguardando();
          });
    } else if (g.AtualizarTelaVenda) {
      RunOnMainThread(g.AtualizarTelaVenda);
    }
  });
}

// Reads the company's row again without the rest of the opening. With no open company, or when the
// row is gone, it answers the data in memory unchanged. It has no Logged around it, so a database
// error reaches the caller.
TDadosEmpresa RecarregarDadosEmpresa(TEmpresa& empresa) {
  TDadosEmpresa d = empresa.DadosEmpresa();
  if (d.Idpk.empty()) return d;
  auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
  q->SetSQL(
      "select emp.*, cid.cid_cidade, cid.cid_uf, cid.cid_ibge from empresa emp "
      "left outer join cidade cid on cid.cid_idpk = emp.emp_cidade_idpk where (emp.emp_idpk = :empresa)");
  q->ParamByName("empresa").SetValue(Id(d.Idpk));
  q->Open();
  if (q->Eof()) return d;
  LerDadosEmpresa(*q, d.Idpk, d);
  empresa.AlterarDadosEmpresa([&](TDadosEmpresa& atual) {
    // Another company opened meanwhile keeps its own data.
    if (atual.Idpk != d.Idpk) return;
    // The query does not bring these two fields. They are taken from the current data rather than
    // from the copy made at the start, so a value set during the query is kept.
    d.DispositivoIdpk = atual.DispositivoIdpk;
    d.UrlCaminhoXml = atual.UrlCaminhoXml;
    atual = d;
  });
  // Returned even when it was not stored; it then describes the company that was open when the
  // call began.
  return d;
}

// Settings are kept per device. The company's general row, the one without a device, serves as the
// model: a device without a row gets a copy of it, and from then on its own row is read.
void TEmpresa::PreencherParametros() {
  Logged("PreencherParametros", [&] {
    const std::string empresa = DadosEmpresa().Idpk;
    auto geral = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    geral->SetSQL(
        "select * from sistema_integrado_parametro where sip_empresa_idpk = :empresa and sip_dispositivo_idpk is null "
        "order by sip_dispositivo_idpk desc");
    geral->ParamByName("empresa").SetValue(Id(empresa));
    geral->Open();
    // Without a general row there is nothing to copy from, so the step ends and the settings in
    // memory stay as they are.
    if (geral->Eof()) return;

    std::string dispositivo;
    if (!GarantirDispositivo(dispositivo)) return;

    auto linha = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
    linha->SetSQL(
        "select * from sistema_integrado_parametro where sip_dispositivo_idpk = :dispositivo "
        "and sip_empresa_idpk = :empresa order by sip_idpk desc");
    linha->ParamByName("dispositivo").SetValue(Id(dispositivo));
    linha->ParamByName("empresa").SetValue(Id(empresa));
    linha->Open();

    std::string rowId, dados, plana;
    bool criada = false;
    if (linha->Eof()) {
      DM().ExecInTransaction(DM().transacaoEscrita, [&] {
        // The new id is taken inside the transaction that inserts the row.
        rowId = DM().MinCode("sip_idpk", "sistema_integrado_parametro");
        auto ins = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        ins->SetSQL(
            "insert into sistema_integrado_parametro (sip_idpk, sip_empresa_idpk, sip_dispositivo_sistema_integrado_idpk, "
            "sip_dispositivo_idpk, sip_dados, dados_calculados, sincronizacao) values (:sip_idpk, :empresa, :dsi, "
            ":dispositivo, :sip_dados, :dados_calculados, 1)");
        ins->ParamByName("sip_idpk").SetValue(Id(rowId));
        ins->ParamByName("empresa").SetValue(geral->FieldByName("sip_empresa_idpk").GetValue());
        ins->ParamByName("dsi").SetValue(geral->FieldByName("sip_dispositivo_sistema_integrado_idpk").GetValue());
        ins->ParamByName("dispositivo").SetValue(Id(dispositivo));
        // Field values are copied directly, so a null in the general row stays a null in the
        // device's row; the texts read below turn it into "".
        ins->ParamByName("sip_dados").SetValue(geral->FieldByName("sip_dados").GetValue());
        ins->ParamByName("dados_calculados").SetValue(geral->FieldByName("dados_calculados").GetValue());
        ins->ExecSQL();
      });
      criada = true;
      dados = Text(*geral, "sip_dados");
      plana = Text(*geral, "dados_calculados");
    } else {
      rowId = Text(*linha, "sip_idpk");
      dados = Text(*linha, "sip_dados");
      plana = Text(*linha, "dados_calculados");
    }

    TParametros& p = Parametros();
    // What is loaded now for this device stays the fallback while the stored row is read.
    const std::string carga = empresa + "/" + dispositivo;
    // Has to be taken before LoadJsonArr below, which works on the same object. The tree counts
    // only for the same company and device: one loaded for "12/40" is not offered to "13/40".
    const std::string anterior = UltimaCargaParametros() == carga ? p.GetJsonArr() : std::string();
    try {
      p.LoadJsonArr(dados);
    } catch (const EParametros& e) {
      // At most the first 2000 bytes of the stored text go to the log.
      DM().RegistrarExcecao(e, "PreencherParametros", kUnidadeClasseEmpresa, dados.substr(0, 2000));
      // Never empty settings: a missing flag reads as off and changes how sales and the register
      // are recorded. The row is rewritten from what was used.
      const std::string fonte = RecuperarParametros(p, anterior, plana, Text(*geral, "sip_dados"), empresa);
      ExibirToast("Não foi possível ler as configurações deste dispositivo: o registro gravado está danificado.\r\n\r\n" +
                      fonte,
                  "erro", "Centro", 12);
    }
    p.VerificarAtualizarParametros(rowId);
    // A load that ended with an empty tree clears the key, so that tree is not taken as the
    // fallback next time.
    UltimaCargaParametros() = p.GetJsonArr().empty() ? std::string() : carga;

    // Applies only in the load that created the row, and only for the operator profile. Later
    // loads find the row and leave its register setting alone.
    if (criada && PermissoesUsuario().Perfil == perOperador) {
      p.UpdateJsonValue("controlar_caixa", "S");
      std::string flat;
      DM().ExecInTransaction(DM().transacaoEscrita, [&] {
        auto u = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        u->SetSQL(
            "update sistema_integrado_parametro set sip_dados = :sip_dados, dados_calculados = :dados_calculados, "
            "sincronizacao = 1 where (sip_idpk = :sip_idpk)");
        u->ParamByName("sip_dados").SetValue(p.GetJsonArr());
        // The tree and its flattening are written together from the same settings. The flattening
        // is also what RecuperarParametros falls back on when the tree cannot be read, so updating
        // only one would bring back old values.
        u->ParamByName("dados_calculados").SetValue(JsonParaTexto(MontarPropriedades(p.ArvoreAgrupada())));
        u->ParamByName("sip_idpk").SetValue(Id(rowId));
        u->ExecSQL();
        auto s = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        // Read back on the same connection and in the same transaction, so it sees the update
        // above; LoadParams then takes the text as stored.
        s->SetSQL("select dados_calculados from sistema_integrado_parametro where sip_idpk = :sip_idpk");
        s->ParamByName("sip_idpk").SetValue(Id(rowId));
        s->Open();
        flat = Text(*s, "dados_calculados");
      });
      p.LoadParams(flat);
    }

    // Read only now, because the recovery and the operator's first load above may have changed the
    // value. Both the menu button and its place follow it.
    const bool caixa = p.GetValueByProperty("controlar_caixa") == "S";
    AtualizarMenu([caixa](TMenuLateral& m) {
      m.visivel["lyBtnControleCaixa"] = caixa;
      m.caixaAcimaConfiguracao = caixa;
    });
  });
}

void TEmpresa::PreencherSequenciaFiscalEmpresaAberta() {
  Logged("PreencherSequenciaFiscalEmpresaAberta", [&] {
    const TDadosEmpresa d = DadosEmpresa();
    if (d.Idpk.empty()) return;
    std::string dispositivo;
    if (!GarantirDispositivo(dispositivo)) return;
    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    q->SetSQL("select * from sequencia_fiscal where (sef_empresa_idpk = :empresa) and (sef_dispositivo_idpk = :dispositivo)");
    q->ParamByName("empresa").SetValue(Id(d.Idpk));
    q->ParamByName("dispositivo").SetValue(Id(dispositivo));
    q->Open();
    // When the device has no sequence of its own, the first row found for the company is used.
    // With none at all, sequencia_ keeps what it had.
    if (q->Eof()) {
      q->SetSQL("select * from sequencia_fiscal where sef_empresa_idpk = :empresa");
      q->ParamByName("empresa").SetValue(Id(d.Idpk));
      q->Open();
    }
    if (q->Eof()) return;
    const int serie = Int(*q, "sef_serie_nf");
    // Environment 2 counts in its own column, so its numbers do not use up those of the other one.
    const int referencia = d.AmbienteFiscal == 2 ? Int(*q, "sef_numero_homologacao_nf") : Int(*q, "sef_numero_nf");
    auto m = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    // The stored counter may lag behind the invoices already in this database, so the highest
    // number of the same series, environment and company is looked up too.
    m->SetSQL(
        "select max(nof_numero) as ultima_nfce from nfce where nof_serie = :serie and nof_ambiente = :ambiente "
        "and nof_empresa_idpk = :empresa");
    m->ParamByName("serie").SetValue(serie);
    m->ParamByName("ambiente").SetValue(d.AmbienteFiscal);
    m->ParamByName("empresa").SetValue(Id(d.Idpk));
    m->Open();
    const int local = Int(*m, "ultima_nfce");
    std::lock_guard<std::mutex> lock(mu_);
    sequencia_.SerieFiscal = serie;
    // The higher one wins: 120 stored and 118 local give 120, 120 and 125 give 125. Taking the
    // lower would hand out a used number again. Series and number change under one lock, so
    // readers get a matching pair.
    sequencia_.NumeroUltimaNfce = local < referencia ? referencia : local;
  });
}

void TEmpresa::PreencherDadosEmpresaImpressao() {
  Logged("PreencherDadosEmpresaImpressao", [&] {
    const std::string id = DadosEmpresa().Idpk;
    // The data module's query, one for the program: a load on a worker and another on the main thread
    // take turns on it.
    static std::mutex qrMu;
    // This lock is taken before mu_, which is held only for moments inside it. Code that took them
    // the other way round could deadlock.
    std::lock_guard<std::mutex> qrLock(qrMu);
    db::Query* q = &DM().qrEmpresaImpressao;
    // Both queries give their columns the same names, so the loop below and the layouts need not
    // know which table was used.
    if (Configuracoes().UsarDadosEmpresaImpressao) {
      q->SetSQL(
          "select emi_nome_fantasia as empresa_nome_fantasia, emi_nome_razaosocial as empresa_nome_razaosocial, "
          "emi_cnpj_cpf as empresa_cnpj_cpf, emi_ie_rg as empresa_ie_rg, emi_logradouro as empresa_logradouro, "
          "emi_logradouro_numero as empresa_logradouro_numero, emi_bairro as empresa_bairro, "
          "emi_complemento as empresa_complemento, emi_telefone as empresa_telefone, emi_email as empresa_email, "
          "emi_cidade as empresa_cidade, emi_uf as empresa_uf, emi_cep as empresa_cep "
          "from empresa_impressao where empresa_idpk = :empresa");
    } else {
      q->SetSQL(
          "select emp_nome_fantasia as empresa_nome_fantasia, emp_nome_razaosocial as empresa_nome_razaosocial, "
          "emp_cnpj_cpf as empresa_cnpj_cpf, emp_ie_rg as empresa_ie_rg, emp_logradouro as empresa_logradouro, "
          "emp_logradouro_numero as empresa_logradouro_numero, emp_bairro as empresa_bairro, "
          "emp_complemento as empresa_complemento, emp_telefone_principal as empresa_telefone, "
          "emp_email as empresa_email, cid_cidade as empresa_cidade, cid_uf as empresa_uf, emp_cep as empresa_cep "
          "from empresa left outer join cidade on cid_idpk = emp_cidade_idpk where emp_idpk = :empresa");
    }
    q->ParamByName("empresa").SetValue(Id(id));
    q->Open();
    Json out = Json::object();
    // Each name gets an entry, with "" when the row or the value is missing, so a reader finds the
    // same keys for any company.
    for (const char* f : {"empresa_nome_fantasia", "empresa_nome_razaosocial", "empresa_cnpj_cpf", "empresa_ie_rg",
                          "empresa_logradouro", "empresa_logradouro_numero", "empresa_bairro", "empresa_complemento",
                          "empresa_telefone", "empresa_email", "empresa_cidade", "empresa_uf", "empresa_cep"})
      out[f] = Text(*q, f);
    // The layouts print on workers while a company load may open the query again: they read this
    // copy, taken under the lock, never the query's rows as they change.
    std::lock_guard<std::mutex> lock(mu_);
    // The object is built outside mu_ and only moved in here, so a reader gets the old set or the
    // new one, not a mixture.
    impressao_ = std::move(out);
  });
}

void TEmpresa::DefinirTefAtivo(bool ativo) {
  std::lock_guard<std::mutex> lock(mu_);
  configuracoes_.TefAtivo = ativo;
}

TEmpresa& Empresa() {
  // Created on the first call, which C++ makes safe between threads; the constructor sets the
  // default shortcuts and loads no company.
  static TEmpresa instance;
  return instance;
}

}  // namespace kv::core
