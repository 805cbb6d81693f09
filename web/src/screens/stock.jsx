// Stock per outlet, with adjustments by a delta and new stock rows.
import { useEffect, useState } from 'preact/hooks';
import { api } from '../api.js';
import { Field, Message, Pager, useAction, useLoad, value } from '../ui.jsx';

export function useOutlets() {
    const outlets = useLoad(() => api('GET', '/outlets/list', { query: { limit: 100 } }), []);
    return { ...outlets, list: outlets.data?.outlets || [] };
}

export function Stock() {
    const outlets = useOutlets();
    const [outlet, setOutlet] = useState('');
    const [page, setPage] = useState(1);
    const [lowOnly, setLowOnly] = useState(false);
    useEffect(() => {
        if (!outlet && outlets.list.length) setOutlet(outlets.list[0].id);
    }, [outlets.list.length]);
    const rows = useLoad(
        () => (outlet ? api('GET', '/inventory', { query: { outlet_id: outlet, page, limit: 20, low_stock_only: lowOnly ? 'true' : undefined } }) : Promise.resolve(null)),
        [outlet, page, lowOnly],
    );
    const products = useLoad(() => api('GET', '/products', { query: { limit: 100 } }), []);
    const names = Object.fromEntries((products.data?.products || []).map((p) => [p.id, p.name]));
    const inventory = rows.data?.inventory || [];
    return (
        <section aria-labelledby="stock-title">
            <h1 id="stock-title">Stock</h1>
            <div class="row filters">
                <Field label="Outlet">
                    <select value={outlet} onChange={(e) => { setPage(1); setOutlet(e.currentTarget.value); }} data-testid="stock-outlet">
                        {outlets.list.map((o) => <option value={o.id}>{o.name}</option>)}
                    </select>
                </Field>
                <label class="check">
                    <input type="checkbox" checked={lowOnly} onChange={(e) => { setPage(1); setLowOnly(e.currentTarget.checked); }} /> Low stock only
                </label>
            </div>
            <Message error={outlets.error || rows.error || products.error} />
            <div class="scroll">
                <table data-testid="stock-table">
                    <thead>
                        <tr><th scope="col">Product</th><th scope="col" class="num">In stock</th><th scope="col" class="num">Reorder at</th><th scope="col">Adjust</th></tr>
                    </thead>
                    <tbody>
                        {inventory.map((r) => <StockRow key={r.id} row={r} name={names[r.product_id] || r.product_id} onDone={rows.reload} />)}
                    </tbody>
                </table>
            </div>
            {rows.data && !inventory.length && <p class="muted">No stock rows for this outlet.</p>}
            <Pager page={page} totalPages={rows.data?.total_pages} onPage={setPage} />
            {outlet && <NewRow outlet={outlet} products={products.data?.products || []} onDone={rows.reload} />}
        </section>
    );
}

function StockRow({ row, name, onDone }) {
    const [delta, setDelta] = useState('');
    const [reason, setReason] = useState('');
    const act = useAction();
    const submit = (e) => {
        e.preventDefault();
        act.run(async () => {
            await api('POST', '/inventory/adjust', { body: { product_id: row.product_id, outlet_id: row.outlet_id, delta: Number(delta), reason } });
            setDelta('');
            setReason('');
            onDone();
        });
    };
    return (
        <tr class={row.is_low_stock ? 'low' : ''}>
            <td>{name}{row.is_low_stock && <span class="tag">low</span>}</td>
            <td class="num">{row.quantity}</td>
            <td class="num">{row.reorder_level}</td>
            <td>
                <form class="row tight" onSubmit={submit}>
                    <input type="number" step="1" required aria-label={`Change of ${name}`} placeholder="±" value={delta} onInput={value(setDelta)} class="short" />
                    <input aria-label={`Reason for ${name}`} placeholder="Reason" value={reason} onInput={value(setReason)} />
                    <button type="submit" disabled={act.busy}>Apply</button>
                </form>
                <Message error={act.error} />
            </td>
        </tr>
    );
}

function NewRow({ outlet, products, onDone }) {
    const [product, setProduct] = useState('');
    const [quantity, setQuantity] = useState('');
    const [reorder, setReorder] = useState('');
    const act = useAction();
    const submit = (e) => {
        e.preventDefault();
        act.run(async () => {
            await api('POST', '/inventory', { body: { outlet_id: outlet, product_id: product, quantity: Number(quantity), reorder_level: Number(reorder || 0) } });
            onDone();
        }, 'Stock row added.');
    };
    return (
        <form class="card row" onSubmit={submit} aria-label="Add a stock row">
            <Field label="Product">
                <select required value={product} onChange={value(setProduct)}>
                    <option value="">Choose…</option>
                    {products.map((p) => <option value={p.id}>{p.name}</option>)}
                </select>
            </Field>
            <Field label="Quantity"><input type="number" step="1" required value={quantity} onInput={value(setQuantity)} /></Field>
            <Field label="Reorder level"><input type="number" step="1" min="0" value={reorder} onInput={value(setReorder)} /></Field>
            <button type="submit" disabled={act.busy}>Add stock row</button>
            <Message error={act.error} ok={act.ok} />
        </form>
    );
}
