// Small shared pieces: formatting, messages, confirmation, tables, paging, data loading.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

export const money = (n) =>
    (Number(n) || 0).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
export const when = (s) => (s ? new Date(s).toISOString().replace('T', ' ').slice(0, 16) + ' UTC' : '');

// YYYY-MM-DD of a UTC day, and the API's day-first form of one.
export const isoDay = (d) => d.toISOString().slice(0, 10);
export const dayFirst = (iso) => iso.split('-').reverse().join('-');
export const nextDay = (iso) => isoDay(new Date(Date.parse(iso + 'T00:00:00Z') + 86400000));

export function Message({ error, ok }) {
    if (error)
        return (
            <p class="msg error" role="alert" data-testid="error-message">
                {String(error.message || error)}
            </p>
        );
    if (ok)
        return (
            <p class="msg ok" role="status">
                {ok}
            </p>
        );
    return null;
}

// Loads on mount and whenever deps change; reload() runs it again.
export function useLoad(fn, deps) {
    const [state, setState] = useState({ loading: true, data: null, error: null });
    const seq = useRef(0);
    const run = useCallback(() => {
        const n = ++seq.current;
        setState((s) => ({ ...s, loading: true, error: null }));
        fn().then(
            (data) => n === seq.current && setState({ loading: false, data, error: null }),
            (error) => n === seq.current && setState({ loading: false, data: null, error }),
        );
    }, deps);
    useEffect(run, [run]);
    return { ...state, reload: run };
}

// A button whose action runs once at a time; its failure is shown next to it.
export function useAction() {
    const [busy, setBusy] = useState(false);
    const [error, setError] = useState(null);
    const [ok, setOk] = useState(null);
    const run = async (fn, done) => {
        if (busy) return;
        setBusy(true);
        setError(null);
        setOk(null);
        try {
            const r = await fn();
            if (done) setOk(done);
            return r;
        } catch (e) {
            setError(e);
        } finally {
            setBusy(false);
        }
    };
    return { busy, error, ok, run, setError };
}

// A modal question; Escape or "Cancel" closes it.
export function Confirm({ title, children, confirmLabel, onConfirm, onClose }) {
    const ref = useRef(null);
    useEffect(() => {
        const d = ref.current;
        if (d && !d.open) d.showModal();
    }, []);
    return (
        <dialog ref={ref} aria-labelledby="confirm-title" onClose={onClose} onCancel={onClose}>
            <form
                method="dialog"
                onSubmit={(e) => {
                    e.preventDefault();
                    onConfirm();
                }}
            >
                <h2 id="confirm-title">{title}</h2>
                {children}
                <div class="row end">
                    <button type="button" class="secondary" onClick={onClose}>
                        Cancel
                    </button>
                    <button type="submit" class="danger" data-testid="confirm-ok">
                        {confirmLabel}
                    </button>
                </div>
            </form>
        </dialog>
    );
}

export function Pager({ page, totalPages, onPage }) {
    if (!totalPages || totalPages <= 1) return null;
    return (
        <nav class="pager" aria-label="Pages">
            <button type="button" disabled={page <= 1} onClick={() => onPage(page - 1)}>
                Previous
            </button>
            <span>
                Page {page} of {totalPages}
            </span>
            <button type="button" disabled={page >= totalPages} onClick={() => onPage(page + 1)}>
                Next
            </button>
        </nav>
    );
}

export function Field({ label, children }) {
    return (
        <label class="field">
            <span>{label}</span>
            {children}
        </label>
    );
}

export const value = (set) => (e) => set(e.currentTarget.value);
