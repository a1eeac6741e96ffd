/*
 * Moves the settings between the database, the settings held in memory and the value object the
 * screen edits. The key and column lists drive both directions: reading loops over them to fill
 * the maps, and saving loops over the same lists to update the document, check it and build the
 * SQL. A save normalises the values, builds and checks a separate document, writes four tables in
 * one transaction, and only then reloads the shared Parametros() and Empresa() objects. Validation
 * is a separate step that the save does not run itself.
 */
#include "backoffice/configuracao.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/identificadores.h"
#include "core/mensagens_erro.h"
#include "core/resource_json.h"

namespace kv::backoffice {

namespace {

using kv::core::DM;

// Turns an id text into an integer to bind, or an empty db::Value when the text is not wholly a
// number. The empty result raises nothing, so a caller that must refuse a missing id checks the
// text beforehand, as GravarConfiguracoes does for blanks.
db::Value Id(const std::string& id) {
  try {
    std::size_t pos = 0;
    // stoll raises when there are no digits or the number overflows, and the catch turns both into
    // the empty value.
    const long long v = std::stoll(id, &pos);
    // stoll stops at the first character it cannot use, so the position has to be compared with
    // the length: "12a" stops at 2 of 3 and is refused instead of passing as 12.
    if (pos == id.size()) return db::Value(v);
  } catch (const std::exception&) {
  }
  return db::Value();
}

std::string Trim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// The whole text as an integer, or nothing.
std::optional<long long> Inteiro(const std::string& texto) {
  bool ok = false;
  // The conversion fails on empty text, decimals and trailing letters: " 15 " gives 15, while ""
  // and "1.5" give nothing.
  const long long v = QString::fromStdString(Trim(texto)).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// The JSON text stored in per_valor. LerConfiguracoes reads the same "valor" member back, so the
// two must change together.
std::string ValorPrecoZerado(bool ligado) { return ligado ? "{\"valor\": \"S\"}" : "{\"valor\": \"N\"}"; }

}  // namespace

// Kept apart from ChavesConfiguracao so that the scale keys can also be handled alone; that list
// appends them, so a key added here is read and saved with the others.
const std::vector<std::string>& ChavesBalanca() {
  static const std::vector<std::string> k = {
      "modelo_balanca_ckt",      "porta_balanca_ckt",     "baudrate_balanca_ckt",       "databits_balanca_ckt",
      "parity_balanca_ckt",      "stopbits_balanca_ckt",  "handshaking_balanca_ckt",    "timeout_balanca_ckt",
      "modelo_balanca_ret",      "caminho_arquivo_balanca_ret", "tamanho_codigo_balanca"};
  return k;
}

// The list decides what is read, saved and verified. A key added here must already exist in the
// settings document of the device, because GravarConfiguracoes refuses the whole save when one is
// absent.
const std::vector<std::string>& ChavesConfiguracao() {
  static const std::vector<std::string> k = [] {
    std::vector<std::string> r = {"utilizar_vale_credito",
                                  "tipo_impressao",
                                  "tipo_espacamento_entre_linhas",
                                  "impressora_desktop_padrao",
                                  "modelo_impressora",
                                  "imprimir_impressora_secundaria",
                                  "tipo_impressao_secundaria",
                                  "tipo_espacamento_entre_linhas_secundaria",
                                  "impressora_desktop_secundaria",
                                  "modelo_impressora_secundaria",
                                  "imprimir_comprov_crediario_impressora_secundaria",
                                  "imprimir_logo_empresa",
                                  "imprimir_segunda_via_venda",
                                  "imprimir_comprovante_crediario_aut",
                                  "imprimir_segunda_via_comprovante_crediario",
                                  "imprimir_segunda_via_venda_crediario",
                                  "imprimir_carne_aut",
                                  "imprimir_venda_aut",
                                  "imprimir_comprov_aut_receb",
                                  "imprimir_comprov_pix",
                                  "imprimir_comprov_cartao",
                                  "pergunta_impressao_comprov",
                                  "imprimir_comprov_estab",
                                  "imprimir_comprov_cliente",
                                  "imprimir_segunda_via_pedido",
                                  "timeout_sefaz",
                                  "sincronizar_venda_automatica",
                                  "quando_sincronizar_venda_automatica",
                                  "intervalo_tempo_sincronizacao_automatica",
                                  "modelo_codbarras_balanca",
                                  "setor_produtos",
                                  "codigo_setor_geral",
                                  "utilizar_busca_produtos_palavras_chave",
                                  "abrir_gaveta_abertura_fechamento_caixa",
                                  "abrir_gaveta_sangria_suprimento_caixa",
                                  "abrir_gaveta_pagamento_dinheiro",
                                  "abrir_gaveta_venda_finalizada",
                                  "obrigatorio_informar_cliente_bonificacao",
                                  "solicitar_cliente_inicio_venda",
                                  "usa_tef",
                                  "pdc_tef",
                                  "cnpj_instalacao_tef"};
    // Appended inside the initialiser, so the combined list is built once, on the first call, and
    // is not modified afterwards.
    for (const auto& b : ChavesBalanca()) r.push_back(b);
    return r;
  }();
  return k;
}

// This list stores nothing by itself: saving goes through ChavesConfiguracao, so a new option key
// has to be added there as well.
const std::vector<std::string>& ChavesOpcao() {
  static const std::vector<std::string> k = {"imprimir_logo_empresa",
                                             "imprimir_segunda_via_venda",
                                             "imprimir_venda_aut",
                                             "imprimir_segunda_via_pedido",
                                             "imprimir_comprov_aut_receb",
                                             "pergunta_impressao_comprov",
                                             "imprimir_comprov_estab",
                                             "imprimir_comprov_cliente",
                                             "imprimir_comprov_pix",
                                             "imprimir_comprov_cartao",
                                             "imprimir_comprovante_crediario_aut",
                                             "imprimir_carne_aut",
                                             "imprimir_segunda_via_comprovante_crediario",
                                             "imprimir_segunda_via_venda_crediario",
                                             "imprimir_impressora_secundaria",
                                             "imprimir_comprov_crediario_impressora_secundaria",
                                             "utilizar_vale_credito",
                                             "sincronizar_venda_automatica",
                                             "utilizar_busca_produtos_palavras_chave",
                                             "abrir_gaveta_abertura_fechamento_caixa",
                                             "abrir_gaveta_sangria_suprimento_caixa",
                                             "abrir_gaveta_pagamento_dinheiro",
                                             "abrir_gaveta_venda_finalizada",
                                             "obrigatorio_informar_cliente_bonificacao",
                                             "solicitar_cliente_inicio_venda"};
  return k;
}

// These names are joined into the SQL text of the save as column and parameter names, so they must
// remain fixed identifiers from the code and match the table. Only their values are bound.
const std::vector<std::string>& ColunasEmpresaImpressao() {
  static const std::vector<std::string> k = {"emi_nome_fantasia", "emi_cnpj_cpf",    "emi_ie_rg",
                                             "emi_nome_razaosocial", "emi_logradouro", "emi_logradouro_numero",
                                             "emi_complemento",   "emi_bairro",      "emi_cidade",
                                             "emi_uf",            "emi_cep",         "emi_telefone",
                                             "emi_email"};
  return k;
}

// No range is applied: "2" gives 2 and "abc" gives `padrao`, but "-1" comes back as -1, so the
// caller has to compare the index with its own combo.
int IndiceOuPadrao(const std::string& texto, int padrao) {
  const auto v = Inteiro(texto);
  return v ? static_cast<int>(*v) : padrao;
}

// Returned by reference so a test can assign or clear the hook. It starts empty, and the save
// checks for that before each call.
std::function<void(int)>& AntesPassoGravacao() {
  static std::function<void(int)> f;
  return f;
}

// Combines three sources: rows from the database, parameters from memory and the print flag from
// the company object. Only the zero-price read is guarded; an error in the print-data query goes
// to the caller.
TConfiguracaoTela LerConfiguracoes(const std::string& empresaIdpk) {
  TConfiguracaoTela c;
  const auto empresa = Id(empresaIdpk);
  {
    db::Query q(DM().conexaoLeitura);
    q.SetSQL("select * from empresa_impressao where empresa_idpk = :empresa");
    q.ParamByName("empresa").SetValue(empresa);
    q.Open();
    // With no row each column still receives an empty text, so the map holds the full set of
    // columns and the edits have something to show.
    for (const auto& col : ColunasEmpresaImpressao()) c.EmpresaImpressao[col] = q.Eof() ? "" : q.FieldByName(col).AsString();
  }
  // Set before the query, so a missing row, a document without "valor" and a failed read all leave
  // the option on.
  c.ExibirProdutosPrecoZero = true;
  try {
    db::Query q(DM().conexaoLeitura);
    q.SetSQL("select per_valor from personalizacao where per_referencia = :ref and per_empresa_idpk = :empresa");
    q.ParamByName("ref").SetValue(kReferenciaPrecoZerado);
    q.ParamByName("empresa").SetValue(empresa);
    q.Open();
    if (!q.Eof()) {
      const auto j = nlohmann::json::parse(q.FieldByName("per_valor").AsString());
      // Only an exact "N" turns the option off. A "valor" that is not a text makes j.value raise,
      // which ends in the catch below with the option still on.
      if (j.is_object() && j.value("valor", std::string()) == "N") c.ExibirProdutosPrecoZero = false;
    }
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "LerConfiguracoes1", "frame.configuracao");
  }
  // Taken from the live parameters and not from sistema_integrado_parametro, so the screen shows
  // the values the program is running with.
  for (const auto& k : ChavesConfiguracao()) c.Parametros[k] = kv::core::Parametros().GetValueByProperty(k);
  c.UsarDadosEmpresaImpressao = kv::core::Empresa().Configuracoes().UsarDadosEmpresaImpressao;
  return c;
}

// Returns the first refusal only, the interval before the time-out, since the screen can focus one
// edit at a time.
std::optional<TRecusaConfiguracao> ValidarConfiguracoes(const TConfiguracaoTela& c) {
  const std::string intervalo = Trim(c.Parametro("intervalo_tempo_sincronizacao_automatica"));
  // A blank interval passes because NormalizarConfiguracoes replaces it with "2" before storing.
  if (!intervalo.empty()) {
    const auto v = Inteiro(intervalo);
    // Text that is not a number is refused too: saved, it would report success while the automatic
    // synchronisation silently ran on its 2-minute default instead of what the operator typed.
    if (!v || *v < 1)
      return TRecusaConfiguracao{QStringLiteral("Sincronização"), "intervalo_tempo_sincronizacao_automatica",
                                 QStringLiteral("Não é permitido informar menos que 1 minuto no intervalo da "
                                                "sincronização automatica!")};
  }
  const auto timeout = Inteiro(c.Parametro("timeout_sefaz"));
  // Unlike the interval, a blank time-out is refused, as it has no default here: "" and "4" are
  // refused, "5" passes.
  if (!timeout || *timeout < 5)
    return TRecusaConfiguracao{QStringLiteral("Fiscal"), "timeout_sefaz",
                               QStringLiteral("Não é permitido informar menos que 5 segundos de tempo limite de "
                                              "comunicação com a SEFAZ!")};
  return std::nullopt;
}

// Works on its own copy, so the values the screen holds keep what the operator typed.
TConfiguracaoTela NormalizarConfiguracoes(TConfiguracaoTela c) {
  if (Trim(c.Parametro("intervalo_tempo_sincronizacao_automatica")).empty())
    c.Parametros["intervalo_tempo_sincronizacao_automatica"] = "2";
  if (c.Parametro("codigo_setor_geral").empty()) c.Parametros["codigo_setor_geral"] = "1";
  // Whatever came in under this key is overwritten. The [] access adds an empty entry when the
  // column is absent, so the key ends up as an empty text and not unset.
  c.Parametros["cnpj_instalacao_tef"] = c.EmpresaImpressao["emi_cnpj_cpf"];
  return c;
}

// Everything that can be refused without the database is checked before the transaction opens.
// Ranges are not checked here: a caller that wants the interval and time-out limits runs
// ValidarConfiguracoes first.
void GravarConfiguracoes(const std::string& empresaIdpk, const std::string& dispositivoIdpk,
                         const TConfiguracaoTela& valores) {
  // Normalised before anything else, so the document, the check of its keys and the four writes
  // all use the same values.
  const TConfiguracaoTela c = NormalizarConfiguracoes(valores);
  if (Trim(empresaIdpk).empty()) throw EConfiguracao("Nenhuma empresa aberta.");
  if (Trim(dispositivoIdpk).empty()) throw EConfiguracao("Dispositivo da empresa não encontrado.");
  const auto empresa = Id(empresaIdpk);

  // The new settings document, built apart from the one in memory.
  kv::core::TParametros novo;
  // Starts from the live document, so settings the screen does not edit are carried over
  // unchanged.
  novo.LoadJsonArr(kv::core::Parametros().GetJsonArr());
  for (const auto& k : ChavesConfiguracao()) novo.UpdateJsonValue(k, c.Parametro(k));
  const std::string sipDados = novo.GetJsonArr();
  // The flat list of name and value entries made from the grouped tree. It serves the check below
  // and is also the text stored in dados_calculados.
  const kv::core::Json plana = kv::core::MontarPropriedades(novo.ArvoreAgrupada());
  // Every key must be in the document with its new value: a key missing from the settings document would
  // be dropped without a word, and the operator would be told "saved" for a setting that was never stored.
  for (const auto& k : ChavesConfiguracao()) {
    bool achou = false;
    if (plana.is_array())
      for (const auto& e : plana)
        if (e.is_object() && e.value("name", std::string()) == k) {
          const auto& v = e["value"];
          // Values that are not texts are compared through their JSON form, so a number 5 matches
          // the parameter "5". The first entry with the name decides, and a different value there
          // counts as not found.
          achou = (v.is_string() ? v.get<std::string>() : v.dump()) == c.Parametro(k);
          break;
        }
    // Raised before the transaction, so at this point neither the database nor the live settings
    // have been touched.
    if (!achou) throw EConfiguracao("A configuração \"" + k + "\" não existe no documento de configurações.");
  }
  const std::string dadosCalculados = kv::core::JsonParaTexto(plana);

  auto passo = [](int n) {
    if (AntesPassoGravacao()) AntesPassoGravacao()(n);
  };
  auto& dm = DM();
  // Each write is logged under its own tag when it fails, and the failure then ends the whole save.
  const auto gravacao = [&](int n, const std::function<void()>& escrever) {
    try {
      // The hook runs inside the try, so an error raised by a test follows the same path as a real
      // failed write: logged under that step's tag, then wrapped.
      passo(n);
      escrever();
    } catch (const std::exception& e) {
      dm.RegistrarExcecao(e, "GravarConfiguracoes" + std::to_string(n), "frame.configuracao");
      // The exception has to leave the transaction's function, otherwise the remaining writes
      // would run and be committed without this one.
      throw EGravacaoConfiguracao(kv::core::MensagemOperador(e));
    }
  };
  // The four writes share one transaction. Committed one by one, a failed write left the others stored
  // and the save went on to "Configurações salvas": half-saved settings (the print flag without its
  // data, the zero-price row without the settings row) reported as saved.
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    gravacao(1, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      q.SetSQL("update config set usar_dados_empresa_impressao = :usar where empresa_idpk = :empresa");
      q.ParamByName("usar").SetValue(c.UsarDadosEmpresaImpressao ? 1 : 0);
      q.ParamByName("empresa").SetValue(empresa);
      q.ExecSQL();
    });
    gravacao(2, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      std::string sets, cols, vals;
      for (const auto& col : ColunasEmpresaImpressao()) {
        // The separator is skipped for the first column only, giving "emi_nome_fantasia =
        // :emi_nome_fantasia, emi_cnpj_cpf = :emi_cnpj_cpf" and so on.
        sets += (sets.empty() ? "" : ", ") + col + " = :" + col;
        // The comma always comes first here because empresa_idpk and :empresa already open the two
        // insert lists.
        cols += ", " + col;
        vals += ", :" + col;
      }
      // The row is updated, or inserted when the company has none yet: updating no row dropped the print
      // data the operator typed while the save said it was stored.
      const auto gravar = [&](db::Query& g, const std::string& sql) {
        g.SetSQL(sql);
        for (const auto& col : ColunasEmpresaImpressao())
          g.ParamByName(col).SetValue(c.EmpresaImpressao.count(col) ? c.EmpresaImpressao.at(col) : std::string());
        g.ParamByName("empresa").SetValue(empresa);
        g.ExecSQL();
        return g.RowsAffected();
      };
      if (gravar(q, "update empresa_impressao set " + sets + " where empresa_idpk = :empresa") == 0) {
        db::Query ins(dm.conexaoEscrita, &dm.transacaoEscrita);
        gravar(ins, "insert into empresa_impressao (empresa_idpk" + cols + ") values (:empresa" + vals + ")");
      }
    });
    gravacao(3, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      // Read through the write connection and its transaction, so the choice between insert and
      // update is made in the same transaction as the write that follows.
      q.SetSQL("select per_idpk, metodo_sincronizacao from personalizacao where per_referencia = :ref and "
               "per_empresa_idpk = :empresa");
      q.ParamByName("ref").SetValue(kReferenciaPrecoZerado);
      q.ParamByName("empresa").SetValue(empresa);
      q.Open();
      if (q.Eof()) {
        db::Query ins(dm.conexaoEscrita, &dm.transacaoEscrita);
        ins.SetSQL("insert into personalizacao (per_idpk, per_empresa_idpk, per_referencia, per_data_insercao, per_valor, "
                   "sincronizacao, metodo_sincronizacao) values (:idpk, :empresa, :ref, :agora, :valor, 1, 1)");
        const std::string guid = kv::core::GerarGuid();
        // Raised inside the third write, so it is logged under that tag and writes 1 and 2 are
        // abandoned with it.
        if (guid.empty()) throw EConfiguracao("Não foi possível gerar o identificador da personalização.");
        ins.ParamByName("idpk").SetValue(guid);
        ins.ParamByName("empresa").SetValue(empresa);
        ins.ParamByName("ref").SetValue(kReferenciaPrecoZerado);
        ins.ParamByName("agora").SetValue(QDateTime::currentDateTime());
        ins.ParamByName("valor").SetValue(ValorPrecoZerado(c.ExibirProdutosPrecoZero));
        ins.ExecSQL();
      } else {
        const int metodo = q.FieldByName("metodo_sincronizacao").AsInteger();
        db::Query upd(dm.conexaoEscrita, &dm.transacaoEscrita);
        // Each save sets sincronizacao to 1 again and clears the earlier error, even when the
        // option's value did not change.
        upd.SetSQL("update personalizacao set per_valor = :valor, sincronizacao = 1, erro_sincronizacao = null, "
                   "metodo_sincronizacao = :metodo where per_idpk = :idpk");
        upd.ParamByName("valor").SetValue(ValorPrecoZerado(c.ExibirProdutosPrecoZero));
        // Only 0 is replaced: 0 becomes 2, while a row still at the 1 given by the insert above
        // stays at 1.
        upd.ParamByName("metodo").SetValue(metodo == 0 ? 2 : metodo);
        upd.ParamByName("idpk").SetValue(q.FieldByName("per_idpk").AsString());
        upd.ExecSQL();
      }
    });
    gravacao(4, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      // Both forms of the settings go in one statement, so the document and its flat list cannot
      // end up from different saves.
      q.SetSQL("update sistema_integrado_parametro set sip_dados = :sip_dados, dados_calculados = :dados_calculados, "
               "sincronizacao = 1 where sip_empresa_idpk = :empresa and sip_dispositivo_idpk = :dispositivo");
      q.ParamByName("sip_dados").SetValue(sipDados);
      q.ParamByName("dados_calculados").SetValue(dadosCalculados);
      q.ParamByName("empresa").SetValue(empresa);
      q.ParamByName("dispositivo").SetValue(Id(dispositivoIdpk));
      q.ExecSQL();
      // No settings row for this device: the update stores nothing, and without this refusal the save
      // would still be reported as done.
      if (q.RowsAffected() == 0) throw EConfiguracao("As configurações deste dispositivo não foram encontradas.");
    });
  });

  // Runs after the commit and outside gravacao, so an error from the hook here is neither logged
  // nor wrapped, and it arrives before the live settings are replaced.
  passo(5);
  // Committed: the stored values (exactly the texts just written) become the live ones.
  kv::core::Parametros().LoadJsonArr(sipDados);
  kv::core::Parametros().LoadParams(dadosCalculados);
  // These two flags are kept in the company object, outside the settings document, so reloading
  // the parameters above does not refresh them.
  kv::core::Empresa().AlterarConfiguracoes([&](kv::core::TConfiguracoes& cfg) {
    cfg.UsarDadosEmpresaImpressao = c.UsarDadosEmpresaImpressao;
    cfg.ExibirProdutosPrecoZero = c.ExibirProdutosPrecoZero;
  });
  // The print layouts' company data is reloaded only after empresa_impressao is written: reloaded before
  // that write, the receipts would go on printing the old header until the next start.
  kv::core::Empresa().PreencherDadosEmpresaImpressao();
}

}  // namespace kv::backoffice
