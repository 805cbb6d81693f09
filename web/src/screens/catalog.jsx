// Categories, and products with their variants: create, edit, delete.
import { useState } from 'preact/hooks';
import { api } from '../api.js';
import { Confirm, Field, Message, Pager, money, useAction, useLoad, value } from '../ui.jsx';

const num = (s) => (s === '' || s === undefined || s === null ? undefined : Number(s));

export function Catalog() {
    const cats = useLoad(() => api('GET', '/categories', { query: { limit: 100 } }), []);
    const categories = cats.data?.categories || [];
    return (
        <section aria-labelledby="catalog-title">
            <h1 id="catalog-title">Catalog</h1>
            <div class="panels wide">
                <Categories list={categories} error={cats.error} reload={cats.reload} />
                <Products categories={categories} />
            </div>
        </section>
    );
}

function Categories({ list, error, reload }) {
    const [name, setName] = useState('');
    const [editing, setEditing] = useState(null);
    const [removing, setRemoving] = useState(null);
    const act = useAction();
    const save = (e) => {
        e.preventDefault();
        act.run(async () => {
            if (editing) await api('PUT', `/categories/${editing.id}`, { body: { name } });
            else await api('POST', '/categories', { body: { name } });
            setName('');
            setEditing(null);
            reload();
        }, editing ? 'Category saved.' : 'Category created.');
    };
    return (
        <section class="card" aria-labelledby="cat-title">
            <h2 id="cat-title">Categories</h2>
            <Message error={error} />
            <form class="row" onSubmit={save}>
                <Field label={editing ? `Rename “${editing.name}”` : 'New category'}>
                    <input required value={name} onInput={value(setName)} data-testid="category-name" />
                </Field>
                <button type="submit" disabled={act.busy} data-testid="category-save">{editing ? 'Save' : 'Add'}</button>
                {editing && <button type="button" class="secondary" onClick={() => { setEditing(null); setName(''); }}>Cancel</button>}
            </form>
            <Message error={act.error} ok={act.ok} />
            <ul class="list">
                {list.map((c) => (
                    <li key={c.id}>
                        <span>{c.name}</span>
                        <span>
                            <button type="button" class="secondary" onClick={() => { setEditing(c); setName(c.name); }}>Edit</button>
                            <button type="button" class="danger" onClick={() => setRemoving(c)}>Delete</button>
                        </span>
                    </li>
                ))}
            </ul>
            {removing && (
                <Confirm
                    title={`Delete category “${removing.name}”?`}
                    confirmLabel="Delete"
                    onClose={() => setRemoving(null)}
                    onConfirm={() => act.run(async () => { await api('DELETE', `/categories/${removing.id}`); setRemoving(null); reload(); }, 'Category deleted.')}
                >
                    <Message error={act.error} />
                </Confirm>
            )}
        </section>
    );
}

const blank = { id: null, name: '', sku: '', category_id: '', price: '', cost: '', initial_stock: '', reorder_level: '' };

function Products({ categories }) {
    const [search, setSearch] = useState('');
    const [query, setQuery] = useState('');
    const [page, setPage] = useState(1);
    const [form, setForm] = useState(null);
    const [removing, setRemoving] = useState(null);
    const [selected, setSelected] = useState(null);
    const list = useLoad(() => api('GET', '/products', { query: { search: query, page, limit: 20 } }), [query, page]);
    const act = useAction();
    const set = (k) => (e) => setForm({ ...form, [k]: e.currentTarget.value });
    const catName = (id) => categories.find((c) => c.id === id)?.name || '';
    const save = (e) => {
        e.preventDefault();
        act.run(async () => {
            const body = { name: form.name, sku: form.sku, category_id: form.category_id, price: Number(form.price), cost: num(form.cost) };
            if (form.id) await api('PUT', `/products/${form.id}`, { body });
            else {
                const stock = num(form.initial_stock);
                await api('POST', '/products', {
                    body: { ...body, is_active: true, create_inventory: stock !== undefined, initial_stock: stock, reorder_level: num(form.reorder_level) },
                });
            }
            setForm(null);
            list.reload();
        }, form.id ? 'Product saved.' : 'Product created.');
    };
    const products = list.data?.products || [];
    return (
        <section class="card" aria-labelledby="prod-title">
            <div class="row between">
                <h2 id="prod-title">Products</h2>
                <button type="button" onClick={() => setForm({ ...blank, category_id: categories[0]?.id || '' })} data-testid="product-new">New product</button>
            </div>
            <form class="row" onSubmit={(e) => { e.preventDefault(); setPage(1); setQuery(search); }}>
                <Field label="Search by name or SKU">
                    <input type="search" value={search} onInput={value(setSearch)} />
                </Field>
                <button type="submit" class="secondary">Search</button>
            </form>
            <Message error={list.error || act.error} ok={act.ok} />
            {form && (
                <form class="card inset" onSubmit={save} aria-label={form.id ? 'Edit product' : 'New product'}>
                    <div class="grid2">
                        <Field label="Name"><input required value={form.name} onInput={set('name')} data-testid="product-name" /></Field>
                        <Field label="SKU"><input value={form.sku} onInput={set('sku')} data-testid="product-sku" /></Field>
                        <Field label="Category">
                            <select required value={form.category_id} onChange={set('category_id')} data-testid="product-category">
                                <option value="">Choose…</option>
                                {categories.map((c) => <option value={c.id}>{c.name}</option>)}
                            </select>
                        </Field>
                        <Field label="Price"><input type="number" step="0.01" min="0" required value={form.price} onInput={set('price')} data-testid="product-price" /></Field>
                        <Field label="Cost"><input type="number" step="0.01" min="0" value={form.cost} onInput={set('cost')} /></Field>
                        {!form.id && <Field label="Stock in every outlet"><input type="number" step="1" value={form.initial_stock} onInput={set('initial_stock')} data-testid="product-stock" /></Field>}
                        {!form.id && <Field label="Reorder level"><input type="number" step="1" min="0" value={form.reorder_level} onInput={set('reorder_level')} /></Field>}
                    </div>
                    <div class="row end">
                        <button type="button" class="secondary" onClick={() => setForm(null)}>Cancel</button>
                        <button type="submit" disabled={act.busy} data-testid="product-save">Save</button>
                    </div>
                </form>
            )}
            <div class="scroll">
                <table data-testid="products-table">
                    <thead>
                        <tr><th scope="col">Name</th><th scope="col">SKU</th><th scope="col">Category</th><th scope="col" class="num">Price</th><th scope="col"><span class="sr">Actions</span></th></tr>
                    </thead>
                    <tbody>
                        {products.map((p) => (
                            <tr key={p.id}>
                                <td>{p.name}{p.variants?.length ? <span class="muted"> · {p.variants.length} variants</span> : null}</td>
                                <td>{p.sku}</td>
                                <td>{catName(p.category_id)}</td>
                                <td class="num">{money(p.price)}</td>
                                <td class="actions">
                                    <button type="button" class="secondary" onClick={() => setSelected(p)}>Variants</button>
                                    <button type="button" class="secondary" onClick={() => setForm({ ...blank, ...p, sku: p.sku || '', cost: p.cost ?? '' })}>Edit</button>
                                    <button type="button" class="danger" onClick={() => setRemoving(p)}>Delete</button>
                                </td>
                            </tr>
                        ))}
                    </tbody>
                </table>
            </div>
            <Pager page={page} totalPages={list.data?.total_pages} onPage={setPage} />
            {selected && <Variants product={selected} onClose={() => { setSelected(null); list.reload(); }} />}
            {removing && (
                <Confirm
                    title={`Delete product “${removing.name}”?`}
                    confirmLabel="Delete"
                    onClose={() => setRemoving(null)}
                    onConfirm={() => act.run(async () => { await api('DELETE', `/products/${removing.id}`); setRemoving(null); list.reload(); }, 'Product deleted.')}
                >
                    <Message error={act.error} />
                </Confirm>
            )}
        </section>
    );
}

function Variants({ product, onClose }) {
    const list = useLoad(() => api('GET', `/products/${product.id}/variants`), [product.id]);
    const [form, setForm] = useState({ id: null, name: '', price_modifier: '', cost: '' });
    const act = useAction();
    const set = (k) => (e) => setForm({ ...form, [k]: e.currentTarget.value });
    const save = (e) => {
        e.preventDefault();
        act.run(async () => {
            const body = { name: form.name, price_modifier: num(form.price_modifier) ?? 0, cost: num(form.cost) };
            if (form.id) await api('PUT', `/products/${product.id}/variants/${form.id}`, { body });
            else await api('POST', `/products/${product.id}/variants`, { body: { ...body, product_id: product.id } });
            setForm({ id: null, name: '', price_modifier: '', cost: '' });
            list.reload();
        });
    };
    const variants = Array.isArray(list.data) ? list.data : list.data?.variants || [];
    return (
        <section class="card inset" aria-labelledby="var-title">
            <div class="row between">
                <h3 id="var-title">Variants of {product.name}</h3>
                <button type="button" class="secondary" onClick={onClose}>Close</button>
            </div>
            <Message error={list.error || act.error} />
            <ul class="list">
                {variants.map((v) => (
                    <li key={v.id}>
                        <span>{v.name} <span class="muted">{v.price_modifier >= 0 ? '+' : ''}{money(v.price_modifier)}</span></span>
                        <span>
                            <button type="button" class="secondary" onClick={() => setForm({ id: v.id, name: v.name, price_modifier: v.price_modifier, cost: v.cost ?? '' })}>Edit</button>
                            <button type="button" class="danger" onClick={() => act.run(async () => { await api('DELETE', `/products/${product.id}/variants/${v.id}`); list.reload(); })}>Delete</button>
                        </span>
                    </li>
                ))}
            </ul>
            <form class="row" onSubmit={save}>
                <Field label="Variant"><input required value={form.name} onInput={set('name')} /></Field>
                <Field label="Price change"><input type="number" step="0.01" value={form.price_modifier} onInput={set('price_modifier')} /></Field>
                <Field label="Cost"><input type="number" step="0.01" min="0" value={form.cost} onInput={set('cost')} /></Field>
                <button type="submit" disabled={act.busy}>{form.id ? 'Save variant' : 'Add variant'}</button>
            </form>
        </section>
    );
}
