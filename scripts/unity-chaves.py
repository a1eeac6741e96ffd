#!/usr/bin/env python3
"""Writes cmake/unity_chaves.txt: for each source of src/ and tests/, the file-local names it defines
(anonymous-namespace and static helpers, file-scope constants, type aliases, using-declarations,
macros) that some other source of the same folder defines too.

When the sources are compiled in batches (KV_UNITY), two sources sharing one of these names cannot go
into the same batch: cmake/KvHelpers.cmake (kv_unity) reads this file and keeps them apart. Run it
again after adding a helper whose name another source of the folder already uses (the build then stops
with "redefinition of" or "is ambiguous" in a Unity/unity_*.cxx file):

    python3 scripts/unity-chaves.py
"""
import collections
import hashlib
import os
import re
import sys

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sem_comentarios(src):
    src = re.sub(r'//[^\n]*', '', src)
    src = re.sub(r'/\*.*?\*/', '', src, flags=re.S)
    src = re.sub(r'R"(\w*)\(.*?\)\1"', '""', src, flags=re.S)
    src = re.sub(r'"(\\.|[^"\\\n])*"', '""', src)
    src = re.sub(r"'(\\.|[^'\\\n])*'", "''", src)
    return src


def nomes_locais(caminho):
    bruto = open(caminho, encoding='utf-8', errors='replace').read()
    # name -> how the file defines it: None for a definition of its own; the target of a using-declaration
    # or of a type alias, which another source may repeat word for word without a clash.
    nomes = {'#' + m: None for m in re.findall(r'^\s*#\s*define\s+(\w+)', bruto, flags=re.M)}
    diretivas = []
    src = sem_comentarios(bruto)
    src = re.sub(r'^\s*#[^\n]*(\\\n[^\n]*)*', '', src, flags=re.M)
    pilha = []
    ultimo = 0
    token = re.compile(r'namespace\s*\{|namespace\s+[\w:]+\s*\{|\{|\}|;')
    for m in token.finditer(src):
        t = m.group(0)
        trecho = src[ultimo:m.start()]
        anonimo = 'anon' in pilha and all(k in ('ns', 'anon') for k in pilha)
        no_arquivo = all(k in ('ns', 'anon') for k in pilha)
        if t.startswith('namespace'):
            pilha.append('anon' if re.match(r'namespace\s*\{', t) else 'ns')
            ultimo = m.end()
            continue
        if no_arquivo and t in ('{', ';'):
            s = re.sub(r'^(template\s*<[^{;]*?>\s*)', '', trecho.strip())
            m_dir = re.match(r'using\s+namespace\s+([\w:]+)\s*$', s)
            if m_dir:
                diretivas.append(m_dir.group(1).lstrip(':'))
            if re.match(r'(namespace\s+\w+\s*=|using\s+namespace\b)', s) or re.match(r'[A-Z][A-Z0-9_]*\s*\(', s):
                # A namespace alias may be declared again; a macro's expansion (a test, a benchmark)
                # is not a helper of the file.
                ultimo = m.end()
                if t == '{':
                    pilha.append('blk')
                continue
            m_decl = re.match(r'using\s+((?:[\w]+::)+(\w+))\s*$', s)
            m_alias = re.match(r'using\s+(\w+)\s*=\s*(.*)$', s, flags=re.S)
            if m_decl:
                nomes.setdefault(m_decl.group(2), 'using ' + m_decl.group(1))
            elif m_alias:
                nomes.setdefault(m_alias.group(1), 'alias ' + re.sub(r'\s+', ' ', m_alias.group(2)))
            elif anonimo or re.match(r'static\b', s) or (
                    re.match(r'(constexpr|const)\b', s) and '(' not in s.split('=')[0]):
                m_tipo = re.match(r'^(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)', s)
                if m_tipo:
                    nomes[m_tipo.group(1)] = None
                elif not s.startswith(('typedef', 'friend')):
                    cabeca = s.split('=')[0]
                    cabeca = cabeca.split('(')[0] + ('(' if '(' in cabeca else '')
                    m_nome = re.search(r'(::)?(\w+)\s*(\(|\[|$|\{)', cabeca)
                    # A qualified name defines a member declared elsewhere.
                    if m_nome and not m_nome.group(1) and m_nome.group(2) not in ('operator', 'return', 'if', 'for', 'while', 'switch'):
                        nomes[m_nome.group(2)] = None
                m_typedef = re.match(r'typedef\b.*?(\w+)\s*$', s, flags=re.S)
                if m_typedef:
                    nomes[m_typedef.group(1)] = None
        if t == '{':
            pilha.append('blk')
        elif t == '}' and pilha:
            pilha.pop()
        ultimo = m.end()
    return nomes, diretivas


def nomes_dos_namespaces(caminho):
    """The names a header declares directly in each named namespace: {namespace: {names}}."""
    mapa = collections.defaultdict(set)
    src = sem_comentarios(open(caminho, encoding='utf-8', errors='replace').read())
    src = re.sub(r'^\s*#[^\n]*(\\\n[^\n]*)*', '', src, flags=re.M)
    pilha = []
    ultimo = 0
    for m in re.finditer(r'namespace\s*\{|namespace\s+([\w:]+)\s*\{|\{|\}|;', src):
        t = m.group(0)
        trecho = src[ultimo:m.start()]
        ultimo = m.end()
        if t.startswith('namespace'):
            pilha.append(m.group(1) or '')
            continue
        if pilha and all(k is not None for k in pilha) and pilha[-1] and t in ('{', ';'):
            ns = '::'.join(k for k in pilha if k)
            s = re.sub(r'^(template\s*<[^{;]*?>\s*)', '', trecho.strip())
            m_tipo = re.match(r'^(?:struct|class|union|enum(?:\s+class)?)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)', s)
            m_alias = re.match(r'using\s+(\w+)\s*=', s)
            if m_tipo:
                mapa[ns].add(m_tipo.group(1))
            elif m_alias:
                mapa[ns].add(m_alias.group(1))
            elif s and not s.startswith(('using', 'typedef', 'friend', 'static_assert')):
                cabeca = s.split('=')[0].split('(')[0]
                m_nome = re.search(r'(::)?(\w+)\s*$', cabeca)
                if m_nome and not m_nome.group(1) and m_nome.group(2) not in ('operator',):
                    mapa[ns].add(m_nome.group(2))
        if t == '{':
            pilha.append(None)
        elif t == '}' and pilha:
            pilha.pop()
    return mapa


def inclusoes(caminho):
    """The project headers a file includes ("..."), resolved as the compiler would find them."""
    achados = []
    for inc in re.findall(r'^\s*#\s*include\s+"([^"]+)"', open(caminho, encoding='utf-8', errors='replace').read(), flags=re.M):
        for base in (os.path.dirname(caminho), os.path.join(RAIZ, 'src'), os.path.join(RAIZ, 'tests'), RAIZ):
            alvo = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(alvo):
                achados.append(alvo)
                break
    return achados


def pasta(rel):
    partes = rel.split('/')
    # Sources of one folder end up in the same targets (a library, its screens, a folder's tests).
    return '/'.join(partes[:2])


def main():
    por_pasta = collections.defaultdict(dict)
    diretivas = {}
    for base in ('src', 'tests', 'tools', 'bench'):
        for d, _, arquivos in os.walk(os.path.join(RAIZ, base)):
            for f in arquivos:
                if f.endswith('.cpp'):
                    rel = os.path.relpath(os.path.join(d, f), RAIZ)
                    por_pasta[pasta(rel)][rel], diretivas[rel] = nomes_locais(os.path.join(RAIZ, rel))

    declarados = {}   # header -> {namespace: names}
    fechos = {}       # file -> every project header it reaches

    def fecho(arquivo):
        if arquivo not in fechos:
            fechos[arquivo] = set()
            for h in inclusoes(arquivo):
                fechos[arquivo] |= {h} | fecho(h)
        return fechos[arquivo]

    todos_ns = collections.defaultdict(set)
    for fontes in por_pasta.values():
        for rel in fontes:
            for h in fecho(os.path.join(RAIZ, rel)):
                if h not in declarados:
                    declarados[h] = nomes_dos_namespaces(h)
                    for ns, nomes_ns in declarados[h].items():
                        todos_ns[ns] |= nomes_ns

    # What a source sees besides its own helpers: the names its headers declare in our namespaces, and
    # those of a namespace it opens with a file-scope "using namespace". Any of them is ambiguous with
    # a helper of the same name in another source of the batch, but not with the same declaration seen
    # by another source.
    for fontes in por_pasta.values():
        for rel, nomes in fontes.items():
            vistos = set()
            for h in fecho(os.path.join(RAIZ, rel)):
                for nomes_ns in declarados[h].values():
                    vistos |= nomes_ns
            for alvo in diretivas[rel]:
                for ns, nomes_ns in todos_ns.items():
                    if ns == alvo or ns.endswith('::' + alvo):
                        vistos |= nomes_ns
            for n in vistos:
                nomes.setdefault(n, 'declarado')

    linhas = []
    for _, fontes in sorted(por_pasta.items()):
        formas = collections.defaultdict(list)
        for nomes in fontes.values():
            for n, forma in nomes.items():
                formas[n].append(forma)
        # A name clashes when two sources define it and not all of them by the same declaration.
        choque = {n for n, fs in formas.items() if len(fs) > 1 and (None in fs or len(set(fs)) > 1)}
        for rel, nomes in sorted(fontes.items()):
            chaves = []
            for n in sorted(nomes):
                if n not in choque:
                    continue
                forma = nomes[n]
                if forma is None:
                    chaves.append(n)
                else:
                    chaves.append(n + '@' + hashlib.sha1(forma.encode()).hexdigest()[:6])
            if chaves:
                linhas.append(rel + ' ' + ' '.join(chaves))
    saida = os.path.join(RAIZ, 'cmake', 'unity_chaves.txt')
    with open(saida, 'w', encoding='utf-8') as f:
        f.write('# Written by scripts/unity-chaves.py: a source and the file-local names it shares with another\n'
                '# source of its folder ("name@form" for a name it only declares or imports: the same form may\n'
                '# share a batch). kv_unity (cmake/KvHelpers.cmake) keeps clashing sources in separate batches.\n'
                '# Run the script again rather than editing this file.\n')
        f.write('\n'.join(linhas) + '\n')
    print(f'{len(linhas)} sources with shared file-local names -> {os.path.relpath(saida, RAIZ)}', file=sys.stderr)


if __name__ == '__main__':
    main()
