"""The page of derozev's ACID tests' result.
"""
from .charts import E, fmt
from .documents import InputError, read_document
from .pages import Raw, duration, engine_pairs, facts_table, machine_pairs, page_html, table


# ---------------------------------------------------------------------------
# ACID results (derozev --acid --result=FILE, schema/derozev-acid.schema.json)


ACID_FORMAT = "derozev-acid"


def acid_document(path):
    """The document at path when it is an ACID result, otherwise None."""
    try:
        doc = read_document(path)
    except InputError:
        return None  # load() says what is wrong with it
    if not isinstance(doc, dict) or doc.get("format") != ACID_FORMAT:
        return None
    if doc.get("format_version") != 1:
        raise InputError(f"{path}: format version {doc.get('format_version')}, this tool reads 1")
    return doc


def acid_page(doc, title):
    passed = sum(1 for t in doc["tests"] if t["passed"])
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">{E(doc["started_at"])} to {E(doc["ended_at"])} · '
            f'{E(doc["machine"]["host"])} · verdict <b>{E(doc["verdict"])}</b> '
            f'(exit status {doc["exit_status"]})</p>',
            f'<p class="{"ok" if doc["verdict"] == "pass" else "warn"}">'
            f'{passed} of {len(doc["tests"])} ACID tests passed.</p>']
    body += table(["test", "clause", "verdict", "what", "required", "Firebird did", "s"],
                  [[t["name"], t["clause"],
                    Raw(f'<span class="{"ok" if t["passed"] else "warn"}">{E(t["verdict"])}</span>'),
                    t["title"], t["required"], t["observed"], fmt(t["duration_ms"] / 1000, 1)]
                   for t in doc["tests"]], numeric=(6,))
    body.append("<h2>Settings</h2>")
    body += facts_table([("database", doc["settings"]["database"]),
                         ("warehouses", doc["settings"]["warehouses"]),
                         ("runs of the consistency and durability tests",
                          duration(doc["settings"]["run_ms"]))])
    body.append("<h2>Engine and database</h2>")
    body += facts_table(engine_pairs(doc))
    body.append("<h2>Machine</h2>")
    body += facts_table(machine_pairs(doc))
    return page_html(title, body, doc)
