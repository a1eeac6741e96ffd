/*
 * Downloads the links between users and the company and stores each with its user and, on request,
 * its profile. The `padrao` lambda does all the writing: it merges the records it is given, then
 * marks the logged user's link as default. The download hands it the received records; when none
 * were handed over but the download ended complete, it runs once more with null, just for the
 * mark.
 */
#include "sync/sincronizacao_usuario_empresa.h"

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/mescla_registro.h"

namespace kv::sync {

namespace {

// A member that is missing, null or not an object gives null; otherwise the pointer leads into `r`
// and is valid only as long as `r` is.
const Json* Membro(const Json& r, const char* nome) {
  return r.contains(nome) && r[nome].is_object() ? &r[nome] : nullptr;
}

}  // namespace

bool BaixarUsuariosEmpresa(TSincronizacaoPai& s, const std::string& recurso, bool comMarca, bool comPermissao) {
  TPaginas p;
  p.registraRequisicao = false;
  p.vazioEncerra = false;
  p.tagGravacao = "Get";
  // Both paging arguments are ignored: the address is the same whatever start is asked for.
  p.url = [&](long long, const std::string&) {
    return s.UrlApi(recurso) + s.PecaEmpresa() + (comMarca ? s.PecaMarca() : std::string());
  };
  std::string usuario = s.UsuarioIdpk();
  if (usuario.empty()) usuario = core::Usuario().DadosUsuario().Idpk;
  auto padrao = [&](const Json* registros) {
    TMesclaRegistro usuarios(*s.ConexaoSinc(), s.TransacaoSinc(), "usuario", "usu_idpk");
    TMesclaRegistro perfis(*s.ConexaoSinc(), s.TransacaoSinc(), "usuario_tipo_permissao", "upp_idpk");
    TMesclaRegistro vinculos(*s.ConexaoSinc(), s.TransacaoSinc(), "usuario_empresa", "use_idpk");
    // Null becomes an empty array, so the loop is skipped and just the default mark below runs.
    for (const Json& r : registros ? *registros : Json::array()) {
      const Json* u = Membro(r, "usuario");
      usuarios.MesclarPorChave(ValorChave(u && u->contains("usu_idpk") ? &(*u)["usu_idpk"] : nullptr, "usuario"),
                               u ? *u : Json::object());
      // A link without a profile (a seller without access to the program) still comes down: merged
      // unconditionally, the missing profile would fail the record and that link would never be stored.
      if (const Json* perfil = Membro(r, "usuario_tipo_permissao"); comPermissao && perfil)
        perfis.Mesclar(*perfil);
      vinculos.Mesclar(r, [](db::RecordEditor& e) {
        if (e.Get("padrao").AsString().empty()) e.Set("padrao", "N");
      });
    }
    long long idUsuario = 0, idEmpresa = 0;
    // An empty or non-numeric id throws here, after the merges, so the answer fails instead of
    // being stored without its default link.
    if (!core::TryStrToInt64(usuario, idUsuario) || !core::TryStrToInt64(s.EmpresaIdpk(), idEmpresa))
      throw std::runtime_error("Usuário ou empresa não informados para o vínculo padrão.");
    db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
    // Must follow the loop: a link that arrives with an empty "padrao" is merged as "N" and turned
    // to "S" here. Links to other companies are not touched.
    q.SetSQL("update usuario_empresa set padrao = 'S' where use_usuario_idpk = :u and use_empresa_idpk = :e");
    q.ParamByName("u").SetValue(idUsuario);
    q.ParamByName("e").SetValue(idEmpresa);
    q.ExecSQL();
  };
  bool gravou = false;
  bool ok = s.BaixarPaginas(p, [&](const Json&, const Json& registros) {
    gravou = true;
    padrao(&registros);
  });
  // An empty "registros" still makes the logged user's link the default one; an answer without it does not.
  if (!ok || gravou || s.FimUltimoDownload() != TSincronizacaoPai::TFimPaginas::Completo) return ok;
  try {
    core::DM().ExecInTransaction(*s.TransacaoSinc(), [&] { padrao(nullptr); });
  } catch (const std::exception& e) {
    RegistrarExcecaoSinc(e.what(), "Get", s.NomeUnidade());
    return false;
  }
  return true;
}

bool TUsuarioEmpresa::get() { return BaixarUsuariosEmpresa(*this, "Usuario/Usuario", false, true); }

}  // namespace kv::sync
